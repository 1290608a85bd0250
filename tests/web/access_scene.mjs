// The page for screen readers and keyboards, on a page of its own: the accessibility tree lists the
// tracks with their states and the transport; a button pressed from the keyboard acts; the live
// region says the new track; calm mode follows prefers-reduced-motion (the logo area still, and
// moving again without it); axe-core finds no serious or critical violation.
import { createRequire } from 'node:module';
import { check, decodePng, pollUntil, sleep } from './lib_web.mjs';

const require = createRequire(import.meta.url);
const STATE = /^[1-5]\. .+, (playing|paused|ready|loading \d+ %|waiting for its disk)$/;

// The tree as a screen reader gets it, one "role: name" line per node, indented by depth.
function treeText(node, depth = 0, out = []) {
  if (!node) return out;
  const extra = node.pressed !== undefined ? ` (pressed: ${node.pressed})` : '';
  out.push(`${'  '.repeat(depth)}${node.role}: ${node.name || ''}${extra}`);
  for (const child of node.children || []) treeText(child, depth + 1, out);
  return out;
}
function nodes(node, out = []) {
  if (!node) return out;
  out.push(node);
  for (const child of node.children || []) nodes(child, out);
  return out;
}

// The logo's area of the frame (below the bars, above the track list), as raw screenshot bytes.
const logoShot = async (page) => decodePng(await page.screenshot({ type: 'png', clip: { x: 40, y: 80, width: 320, height: 210 } })).data;
const sameBytes = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
// Frames of the logo area over two seconds: whether every one equals the first.
async function stillForTwoSeconds(page) {
  const first = await logoShot(page);
  let still = true;
  for (let i = 0; i < 8; ++i) {
    await sleep(250);
    still = still && sameBytes(first, await logoShot(page));
  }
  return still;
}

export async function accessScene(openPlayer, layout) {
  const { page, errors } = await openPlayer();
  try {
    // The starter and the module (its file is on the disk by now) both ready.
    const snapshot = await pollUntil(() => page.accessibility.snapshot(),
      (s) => nodes(s).filter((n) => n.role === 'button' && / ready$| playing$/.test(n.name)).length >= 2, 20, 250);
    console.log(treeText(snapshot).map((l) => '   | ' + l).join('\n'));
    const all = nodes(snapshot);
    const tracks = all.filter((n) => n.role === 'button' && STATE.test(n.name));
    check(tracks.length === 5 && /, playing$/.test(tracks[0].name),
      `the tree lists the five tracks with their states, the first playing (${tracks.map((n) => n.name).join(' | ')})`);
    const names = all.filter((n) => n.role === 'button').map((n) => n.name);
    check(['Pause', 'Previous track', 'Next track', 'Quieter', 'Louder', 'Calm mode'].every((b) => names.includes(b)),
      `the tree holds the transport, the volume and calm mode (${names.filter((n) => !STATE.test(n)).join(', ')})`);
    check(all.some((n) => (n.role === 'image' || n.role === 'img') && /player's picture/.test(n.name || '')), 'the canvas is an image with a text alternative');
    check(all.some((n) => n.role === 'StaticText' && /\S{20,}/.test(n.name || '')) || (await page.$eval('#access-notes', (e) => e.textContent.length)) > 100,
      'the notes are there as text');

    // From the keyboard, as a listener would: focus "Next track" and press Enter.
    const next = await page.$('aria/Next track');
    await next.focus();
    const shown = await page.$eval('#access', (e) => getComputedStyle(e).height);
    await page.keyboard.press('Enter');
    const title = layout.rows[1].title;
    const said = await pollUntil(() => page.$eval('#access-live', (e) => e.textContent), (t) => t.startsWith('Playing: '), 5);
    check(said === `Playing: ${title}`, `the live region after "Next track": "${said}" (want "Playing: ${title}")`);
    const after = nodes(await page.accessibility.snapshot()).filter((n) => n.role === 'button' && STATE.test(n.name));
    check(after.length === 5 && /, playing$/.test(after[1].name) && /, ready$/.test(after[0].name),
      `the tree follows: ${after[0].name} | ${after[1].name}`);
    check(parseFloat(shown) > 10, `the document shows while the keyboard is in it (${shown} high)`);
    await page.$eval('#access-next', (e) => e.blur());
    const hidden = await page.$eval('#access', (e) => e.getBoundingClientRect().height);
    check(hidden <= 1, `and is out of the way otherwise (${hidden} px high)`);

    // Calm mode from the browser's reduced motion, live.
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await pollUntil(() => page.$eval('#access-calm', (e) => e.getAttribute('aria-pressed')), (v) => v === 'true', 5);
    await sleep(300);
    const calmStill = await stillForTwoSeconds(page);
    check(calmStill, 'prefers-reduced-motion: reduce -> the logo area is the same over two seconds of frames');
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    await pollUntil(() => page.$eval('#access-calm', (e) => e.getAttribute('aria-pressed')), (v) => v === 'false', 5);
    const moving = !(await stillForTwoSeconds(page));
    check(moving, 'without it the logo area moves again');
    // The listener's own switch (after the system's: once chosen, the system's wish no longer moves it).
    const calm = await page.$('aria/Calm mode');
    await calm.focus();
    await page.keyboard.press('Enter');
    const on = await pollUntil(() => page.$eval('#access-calm', (e) => e.getAttribute('aria-pressed')), (v) => v === 'true', 5);
    await page.keyboard.press('Enter');
    const off = await pollUntil(() => page.$eval('#access-calm', (e) => e.getAttribute('aria-pressed')), (v) => v === 'false', 5);
    check(on === 'true' && off === 'false', `the calm mode button switches it on and off (${on}, then ${off})`);
    await page.$eval('#access-calm', (e) => e.blur());

    await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length })));
    console.log(`   axe-core: ${violations.length} violation(s)${violations.map((v) => ` ${v.id} (${v.impact}, ${v.nodes})`).join(',')}`);
    const bad = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    check(bad.length === 0, `axe-core reports no serious or critical violation (${bad.map((v) => v.id).join(', ') || 'none'})`);
    check(errors.length === 0, `no errors on the page (${errors.slice(0, 3).join(' | ')})`);
  } finally {
    await page.close();
  }
}
