# quill_add_fuzz_target(NAME <name> LABEL <layer> SOURCES <files...> LIBS <targets...>)
# One fuzz entry point (LLVMFuzzerTestOneInput) and its seed corpus, fuzz/corpus/<name>/.
# - Test build: fuzz_<name>_replay and the CTest test fuzz_<name>_corpus (labels fuzz and
#   <layer>) run every corpus file once under the sanitizers.
# - Fuzz build (QUILL_FUZZ, made by scripts/fuzz): fuzz_<name> for AFL++. GCC's own
#   -fsanitize-coverage=trace-pc instruments the project's code; fuzz/support/AflCoverage.cpp
#   turns each call into an edge of AFL++'s map, and AFL++'s runtime and driver (forkserver,
#   persistent loop, main) come from its Debian package.
if(QUILL_FUZZ)
  find_file(QUILL_AFL_RUNTIME afl-compiler-rt-64.o PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  find_file(QUILL_AFL_DRIVER libAFLDriver.a PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  add_compile_options(-fsanitize-coverage=trace-pc)
endif()

function(quill_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(QUILL_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/support/AflCoverage.cpp)
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS} quill_fuzz_input ${QUILL_AFL_RUNTIME} ${QUILL_AFL_DRIVER})
  else()
    add_executable(fuzz_${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/support/ReplayMain.cpp)
    target_link_libraries(fuzz_${F_NAME}_replay PRIVATE ${F_LIBS} quill_fuzz_input)
    add_test(NAME fuzz_${F_NAME}_corpus
             COMMAND fuzz_${F_NAME}_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    set_tests_properties(fuzz_${F_NAME}_corpus PROPERTIES LABELS "fuzz;${F_LABEL}")
  endif()
endfunction()
