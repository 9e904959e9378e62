# The core's tests on Windows (cross-built, run under Wine): GoogleTest built from Debian's sources,
# one program per suite file, one ctest entry per program (each Wine process costs 0.5 to 3 s, so
# the cases are not listed one by one).
set(GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(murmuro_test_support STATIC support/agent_installation.cpp support/test_environment.cpp)
target_include_directories(murmuro_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(murmuro_test_support PUBLIC murmuro_app gtest)

# Suites that change the machine's registry (the agent's key under HKLM) take turns: the Wine
# prefix's registry is one for all of them.
set(registry_suites numeric_value inbox_index preprocessing registration platform profile_engine)
foreach(suite numeric_value profile_engine inbox_index preprocessing registration platform file_address reply_text layering)
  if(suite STREQUAL "platform")
    add_executable(${suite}_tests platform_windows_test.cpp)
    target_compile_definitions(${suite}_tests PRIVATE MURMURO_FILE_VERSION="${PROJECT_VERSION}")
  else()
    add_executable(${suite}_tests ${suite}_test.cpp)
  endif()
  target_compile_definitions(${suite}_tests PRIVATE SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${suite}_tests PRIVATE murmuro_index murmuro_response murmuro_test_support gtest_main)
  add_test(NAME windows.${suite} COMMAND ${suite}_tests --gtest_brief=1)
  set_tests_properties(windows.${suite} PROPERTIES TIMEOUT 300)
  if(suite IN_LIST registry_suites)
    set_tests_properties(windows.${suite} PROPERTIES RESOURCE_LOCK agent_registry)
  endif()
endforeach()
# A helper the suites start as a child process (the POSIX suites fork instead).
add_executable(test_child support/test_child.cpp)
target_link_libraries(test_child PRIVATE murmuro_app)
foreach(suite profile_engine preprocessing platform)
  target_compile_definitions(${suite}_tests PRIVATE TEST_CHILD_PATH="$<TARGET_FILE:test_child>")
  add_dependencies(${suite}_tests test_child)
endforeach()
