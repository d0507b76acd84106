# The writing aids' resources (the emoji catalogue and the spelling
# dictionaries), generated at build time from npm packages that the scripts
# fetch outside the tree, into the build's resource folder: bin/../Resources,
# where BundleInfo::main() finds it.
set(DRAVEL_RESOURCES_DIR ${CMAKE_BINARY_DIR}/Resources)
set(DRAVEL_WRITING_RESOURCES ${DRAVEL_RESOURCES_DIR}/Emoji/emoji.json)
foreach(name frequency_dictionary_en_82_765 de-100k es-100l fr-100k he-100k it-100k ru-100k tr-100k mk-100k)
    list(APPEND DRAVEL_WRITING_RESOURCES ${DRAVEL_RESOURCES_DIR}/SpellingDictionaries/${name}.txt)
endforeach()
add_custom_command(
    OUTPUT ${DRAVEL_WRITING_RESOURCES}
    COMMAND ${CMAKE_COMMAND} -E env DRAVEL_DEPS_DIR=${DRAVEL_DEPS_DIR}
            ${PROJECT_SOURCE_DIR}/scripts/writing-resources ${DRAVEL_RESOURCES_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/writing-resources ${PROJECT_SOURCE_DIR}/scripts/install-writing-data
            ${PROJECT_SOURCE_DIR}/scripts/generate-writing-resources ${PROJECT_SOURCE_DIR}/scripts/lib.sh
    COMMENT "Generating the emoji catalogue and the spelling dictionaries"
    VERBATIM)
add_custom_target(dravel_writing_resources ALL DEPENDS ${DRAVEL_WRITING_RESOURCES})

# The third-party notices beside the resources: generated from the license
# files of the packages the install scripts fetch (the writing data, the
# symbol icons and llama.cpp), so that the list cannot drift from what is fetched.
set(DRAVEL_THIRD_PARTY_NOTICES ${DRAVEL_RESOURCES_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(
    OUTPUT ${DRAVEL_THIRD_PARTY_NOTICES}
    COMMAND ${CMAKE_COMMAND} -E env DRAVEL_DEPS_DIR=${DRAVEL_DEPS_DIR}
            ${PROJECT_SOURCE_DIR}/scripts/third-party-notices ${DRAVEL_THIRD_PARTY_NOTICES}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/third-party-notices ${PROJECT_SOURCE_DIR}/scripts/generate-third-party-notices
            ${PROJECT_SOURCE_DIR}/scripts/generate-writing-resources ${PROJECT_SOURCE_DIR}/scripts/install-writing-data
            ${PROJECT_SOURCE_DIR}/scripts/install-llama ${PROJECT_SOURCE_DIR}/scripts/install-icons
            ${PROJECT_SOURCE_DIR}/scripts/lib.sh
    COMMENT "Generating the third-party notices"
    VERBATIM)
add_custom_target(dravel_third_party_notices ALL DEPENDS ${DRAVEL_THIRD_PARTY_NOTICES})
