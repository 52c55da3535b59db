# Generated pet-page files, built by tools/weblib (Node) into a web root of the build tree that
# the embed step reads beside web/: three.js, its glTF loader and the mesh decoder from the pinned
# npm packages (3d/lib/), and the walker page under each pack walker's folder. Included after
# Embed.cmake.
find_program(BW_NODE node REQUIRED)
file(GLOB BW_WEBLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/weblib/*)
set(BW_WEBLIB_DIR ${CMAKE_BINARY_DIR}/weblib)
set(BW_WEBLIB_STAMP ${BW_WEBLIB_DIR}/generated.stamp)
add_custom_command(
  OUTPUT ${BW_WEBLIB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${BW_WEBLIB_DIR}/web
  COMMAND ${BW_NODE} ${CMAKE_SOURCE_DIR}/tools/weblib/build.mjs --out ${BW_WEBLIB_DIR}/web
  COMMAND ${CMAKE_COMMAND} -E touch ${BW_WEBLIB_STAMP}
  DEPENDS ${BW_WEBLIB_SOURCES} ${CMAKE_SOURCE_DIR}/tools/models/lib/breeds.mjs
          ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Copying three.js and the decoders, writing the walker pages"
  VERBATIM)
add_custom_target(bw_weblib ALL DEPENDS ${BW_WEBLIB_STAMP})

if(TARGET bw_embedded)
  set_property(TARGET bw_embedded APPEND PROPERTY BW_EMBED_ROOTS ${BW_WEBLIB_DIR}/web)
  set_property(TARGET bw_embedded APPEND PROPERTY BW_EMBED_DEPENDS ${BW_WEBLIB_STAMP})
endif()
