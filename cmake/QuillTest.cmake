# quill_add_test(NAME <name> LABEL <layer> SOURCES <files...> LIBS <targets...> [KEYRING] [DESKTOP])
# One GoogleTest executable registered as one CTest test carrying its layer's label.
# KEYRING tests need a session bus and an unlocked throw-away keyring; scripts/test
# provides both (see tests/run-with-keyring.sh). DESKTOP tests run real
# applications on a private session bus and an Xvfb display (tests/run-on-desktop.sh).
function(quill_add_test)
  cmake_parse_arguments(T "KEYRING;DESKTOP" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # g++ 12 at -O2 reports copies of disengaged std::optional<QString> in test
  # fixtures as maybe-uninitialized; the tests' own builds (Debug) keep the check.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Release>:-Wno-maybe-uninitialized>)
  set(labels ${T_LABEL})
  if(T_KEYRING)
    list(APPEND labels keyring)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/run-with-keyring.sh $<TARGET_FILE:${T_NAME}>)
  elseif(T_DESKTOP)
    list(APPEND labels desktop)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/run-on-desktop.sh $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
