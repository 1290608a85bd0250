# Writes the page's service worker with its cache named for this build: a digest of the page's files.
#   cmake -DPAGE_DIR=<page> -DTEMPLATE=<sw.js.in> -DFILES=<a,b,...> -P web_service_worker.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 build "${digests}")
string(SUBSTRING ${build} 0 16 LANTERN_WEB_BUILD)
list(JOIN quoted ", " LANTERN_WEB_PAGE_FILES)
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
