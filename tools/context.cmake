# The application context: manifest/ turned into C++ at build time by
# generate_context, compiled into quorvell_context over the shell's common part.

# Deployment values: a deployer builds with their own update server and key.
set(QUORVELL_UPDATE_ENDPOINT "https://quorvell.app/downloads/latest.json"
    CACHE STRING "The update check's endpoint (https only)")
set(QUORVELL_UPDATE_PUBKEY_FILE "${PROJECT_SOURCE_DIR}/manifest/update-public.key"
    CACHE FILEPATH "The minisign PUBLIC key file that release packages are verified against")

pkg_check_modules(QUORVELL_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

add_executable(generate_context
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/manifest_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/grant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/window_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generate_context/context_writer.cpp
)
target_include_directories(generate_context PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The generator checks the grant with the rules that the program applies.
target_link_libraries(generate_context PRIVATE quorvell_shell_common quorvell_base64 nlohmann_json::nlohmann_json PkgConfig::QUORVELL_PIXBUF)
quorvell_warnings(generate_context)

set(QUORVELL_MANIFEST_FILES
  ${PROJECT_SOURCE_DIR}/manifest/identity.json
  ${PROJECT_SOURCE_DIR}/manifest/window.json
  ${PROJECT_SOURCE_DIR}/manifest/updater.json
  ${PROJECT_SOURCE_DIR}/manifest/grant.json
)
set(QUORVELL_WINDOW_ICON ${PROJECT_SOURCE_DIR}/icons/32x32.png)
set(QUORVELL_CONTEXT_SOURCE ${CMAKE_BINARY_DIR}/generated/application_context.cpp)

add_custom_command(
  OUTPUT ${QUORVELL_CONTEXT_SOURCE}
  COMMAND generate_context ${PROJECT_SOURCE_DIR}/manifest "${QUORVELL_UPDATE_ENDPOINT}"
          "${QUORVELL_UPDATE_PUBKEY_FILE}" ${QUORVELL_WINDOW_ICON} ${QUORVELL_CONTEXT_SOURCE}
  DEPENDS generate_context ${QUORVELL_MANIFEST_FILES} "${QUORVELL_UPDATE_PUBKEY_FILE}" ${QUORVELL_WINDOW_ICON}
  COMMENT "Generating the application context from manifest/"
  VERBATIM
)

add_library(quorvell_context STATIC ${QUORVELL_CONTEXT_SOURCE})
target_link_libraries(quorvell_context PUBLIC quorvell_shell_common)
quorvell_warnings(quorvell_context)
