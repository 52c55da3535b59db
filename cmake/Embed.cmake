# The web files built into the program. Every file under web/ becomes one row of
# EMBEDDED_ASSETS (src/assets/embedded_assets.h) in the static library bw_embedded, made by the
# host tool bw_embed at build time. A part of the build that generates pages or models into
# the build tree adds its directory to the bw_embedded property BW_EMBED_ROOTS (files are
# keyed from each root) and what makes them to BW_EMBED_DEPENDS.

add_library(bw_embed_scan STATIC tools/embed/html_scan.cpp)
target_include_directories(bw_embed_scan PUBLIC ${CMAKE_SOURCE_DIR}/tools/embed)
target_link_libraries(bw_embed_scan PUBLIC PkgConfig::SODIUM)

add_executable(bw_embed tools/embed/main.cpp)
target_link_libraries(bw_embed PRIVATE bw_embed_scan PkgConfig::BROTLI Threads::Threads)

file(GLOB_RECURSE BW_WEB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(BW_EMBED_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets_table.cpp)
set(BW_EMBED_BLOB ${CMAKE_BINARY_DIR}/generated/embedded_assets.bin)
add_custom_command(
  OUTPUT ${BW_EMBED_CPP} ${BW_EMBED_BLOB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND bw_embed ${BW_EMBED_CPP} ${BW_EMBED_BLOB}
          "$<TARGET_PROPERTY:bw_embedded,BW_EMBED_ROOTS>"
  DEPENDS bw_embed ${BW_WEB_FILES} "$<TARGET_PROPERTY:bw_embedded,BW_EMBED_DEPENDS>"
  COMMENT "Embedding the web files"
  COMMAND_EXPAND_LISTS
  VERBATIM)

add_library(bw_embedded STATIC ${BW_EMBED_CPP})
set_property(TARGET bw_embedded PROPERTY BW_EMBED_ROOTS ${CMAKE_SOURCE_DIR}/web)
set_property(TARGET bw_embedded PROPERTY BW_EMBED_DEPENDS "")
target_include_directories(bw_embedded PRIVATE ${CMAKE_SOURCE_DIR}/src)
# The provider in bw_assets reads the table: link it after bw_assets wherever bw_assets goes.
target_link_libraries(bw_assets PUBLIC bw_embedded)
