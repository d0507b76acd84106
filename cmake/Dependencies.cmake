# Third-party packages. Debian provides all but llama.cpp, which
# scripts/install-llama builds under a versioned prefix outside the tree.

find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
if(DRAVEL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(DRAVEL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

set(DRAVEL_DEPS_DIR "/opt/dravel-deps" CACHE PATH "Where scripts/ installs third-party builds")
set(DRAVEL_LLAMA_PREFIX "${DRAVEL_DEPS_DIR}/llama.cpp-node-3.21.1" CACHE PATH "llama.cpp install prefix")
list(APPEND CMAKE_PREFIX_PATH ${DRAVEL_LLAMA_PREFIX})
find_package(llama REQUIRED)
set(DRAVEL_LLAMA_MODELS_DIR "${DRAVEL_LLAMA_PREFIX}/share/models" CACHE PATH "Vocabulary-only GGUF files")
set(DRAVEL_LLAMA_BIN_DIR "${DRAVEL_LLAMA_PREFIX}/bin" CACHE PATH "llama-server and llama-quantize")
