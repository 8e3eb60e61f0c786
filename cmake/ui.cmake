# Builds ui/ with Vite and turns ui/dist into a generated source of embedded assets.
set(QUORVANE_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(QUORVANE_UI_STAMP ${CMAKE_BINARY_DIR}/ui-dist.stamp)
set(QUORVANE_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)

file(GLOB_RECURSE QUORVANE_UI_SOURCES CONFIGURE_DEPENDS
  ${QUORVANE_UI_DIR}/src/*
  ${QUORVANE_UI_DIR}/public/*)
list(APPEND QUORVANE_UI_SOURCES
  ${QUORVANE_UI_DIR}/index.html
  ${QUORVANE_UI_DIR}/vite.config.ts
  ${QUORVANE_UI_DIR}/tsconfig.json
  ${QUORVANE_UI_DIR}/package-lock.json)

add_custom_command(
  OUTPUT ${QUORVANE_UI_STAMP} ${QUORVANE_ASSETS_CPP}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-node npm run --silent build
  COMMAND ${CMAKE_COMMAND} -DDIST=${QUORVANE_UI_DIR}/dist -DOUT=${QUORVANE_ASSETS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${QUORVANE_UI_STAMP}
  WORKING_DIRECTORY ${QUORVANE_UI_DIR}
  DEPENDS ${QUORVANE_UI_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "Building the page and embedding it"
  VERBATIM)
add_custom_target(quorvane_ui DEPENDS ${QUORVANE_UI_STAMP})
