# The symbol icons (an npm icon set the scripts fetch outside the tree) and
# the program's own artwork (Resources/), copied into the build's resource
# folder where the painter finds them.
file(GLOB DRAVEL_ARTWORK CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Resources/*.svg)
set(DRAVEL_ICON_STAMP ${CMAKE_BINARY_DIR}/Resources/Icons/LICENSE)
add_custom_command(
    OUTPUT ${DRAVEL_ICON_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env DRAVEL_DEPS_DIR=${DRAVEL_DEPS_DIR}
            ${PROJECT_SOURCE_DIR}/scripts/icon-resources ${CMAKE_BINARY_DIR}/Resources
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/icon-resources ${PROJECT_SOURCE_DIR}/scripts/install-icons
            ${PROJECT_SOURCE_DIR}/scripts/lib.sh ${DRAVEL_ARTWORK}
    COMMENT "Copying the symbol icons and the program's artwork"
    VERBATIM)
add_custom_target(dravel_icon_resources ALL DEPENDS ${DRAVEL_ICON_STAMP})
