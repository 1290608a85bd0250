// Style sheets NanoSVG would crash on, found before it parses them.
#pragma once

// False when the document holds a class rule that NanoSVG's parser mishandles: a rule whose body
// never closes (its class keeps no body, and an element naming it is read through a null
// pointer), a body that itself names a class (the parser applies rules within rules, so a rule
// naming itself recurses until the stack ends), or a body whose last declaration has no ':' (the
// parser reads past the copy it keeps of the body). Checks every text between tags, as the parser
// splits them, whether or not it sits in a <style> element.
bool svg_style_rules_safe(const char* text);
