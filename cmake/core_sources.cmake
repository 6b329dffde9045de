# The core's sources, shared by the native build (CMakeLists.txt) and the WebAssembly build
# (web/CMakeLists.txt). Where the two builds differ, a unit has one file per form:
# NAME_native.cpp in the native build, NAME_web.cpp in the WebAssembly build.
set(ZELMOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# zelmor_core_sources(VARIABLE native|web): the core's .cpp files for that form, with the code
# page 936 tables generated from the build machine's iconv into the build folder.
function(zelmor_core_sources variable form)
  file(GLOB sources CONFIGURE_DEPENDS
    ${ZELMOR_ROOT}/src/common/*.cpp ${ZELMOR_ROOT}/src/image/*.cpp ${ZELMOR_ROOT}/src/font/*.cpp
    ${ZELMOR_ROOT}/src/picture/*.cpp ${ZELMOR_ROOT}/src/decoder/*.cpp ${ZELMOR_ROOT}/src/edit/*.cpp ${ZELMOR_ROOT}/src/text/*.cpp
    ${ZELMOR_ROOT}/src/mod/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/decoder/(mem_load_dll|pe_platform_[a-z]+)\\.cpp$")
  if(form STREQUAL "web")
    list(FILTER sources EXCLUDE REGEX "_native\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_web\\.cpp$")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(tables ${CMAKE_CURRENT_BINARY_DIR}/generated/cp936_tables.cpp)
  add_custom_command(OUTPUT ${tables}
    COMMAND Python3::Interpreter ${ZELMOR_ROOT}/scripts/gen-cp936-tables ${tables}
    DEPENDS ${ZELMOR_ROOT}/scripts/gen-cp936-tables
    COMMENT "Code page 936 tables from iconv" VERBATIM)
  set(${variable} ${sources} ${tables} PARENT_SCOPE)
endfunction()
