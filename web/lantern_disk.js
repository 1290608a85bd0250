// The page's disk drive (src/album/web_disk.cpp): one track file fetched from beside the page into
// the in-memory file system, its progress and outcome reported to the player between frames.
mergeInto(LibraryManager.library, {
  // SDL's audio back end calls $dynCall and $autoResumeAudioContext from inline JavaScript, which
  // the linker does not read; listed here, they come along with this library.
  lantern_disk_fetch__deps: ['$FS', '$dynCall', '$autoResumeAudioContext'],
  lantern_disk_fetch: function (disk, index, urlPtr, pathPtr, maxBytes) {
    var url = UTF8ToString(urlPtr);
    var path = UTF8ToString(pathPtr);
    var absent = function () { Module['_web_disk_absent'](disk, index); };
    // no-store: a disk inserted since the last look must be seen, not a cached 404.
    fetch(url, { cache: 'no-store' }).then(function (response) {
      if (!response.ok || !response.body) { absent(); return; }
      var total = Number(response.headers.get('Content-Length')) || 0;
      if (total > maxBytes) { response.body.cancel(); absent(); return; }
      var reader = response.body.getReader();
      var parts = [];
      var got = 0;
      var next = function () {
        return reader.read().then(function (chunk) {
          if (chunk.done) {
            if (total > 0 && got !== total) { absent(); return; }
            var bytes = new Uint8Array(got);
            var at = 0;
            parts.forEach(function (part) { bytes.set(part, at); at += part.length; });
            FS.writeFile(path, bytes);
            Module['_web_disk_arrived'](disk, index);
            if (Module['lanternTrackArrived']) Module['lanternTrackArrived'](url);
            return;
          }
          got += chunk.value.length;
          // Larger than any track may be: stop reading, as the desktop loader refuses such a file.
          if (got > maxBytes) { reader.cancel(); absent(); return; }
          parts.push(chunk.value);
          Module['_web_disk_progress'](disk, index, got, total);
          return next();
        });
      };
      return next();
    }).catch(function (e) {
      absent();
      // A failed request is a disk not there; anything else is a fault of the page, shown as one.
      if (!(e instanceof TypeError)) throw e;
    });
  },
});
