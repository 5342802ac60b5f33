# Helpers shared by every target of the project.

# Warnings on, and treated as errors, for the project's own code.
function(shop_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
endfunction()

# A library made of every source in the calling folder (one library per src/ folder).
# shop_library(NAME <target> [LIBS ...])
function(shop_library)
  cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${ARG_NAME} STATIC ${sources})
  set_target_properties(${ARG_NAME} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  shop_warnings(${ARG_NAME})
endfunction()

# One test executable per tst_*.cpp file in the calling folder, each registered with CTest.
# shop_tests(LIBS ... [FIXTURES dir])
function(shop_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${group}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} shop_testsupport Qt6::Test)
    target_compile_definitions(${target} PRIVATE
      FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
      SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
      BINARY_ROOT="${PROJECT_BINARY_DIR}")
    shop_warnings(${target})
    add_test(NAME ${group}/${name} COMMAND ${target})
    # The device's clock in the service's time zone, as for a shop in the service's city: the client's
    # "today" and the sandbox's are the same day at any hour of the machine's own zone.
    set_tests_properties(${group}/${name} PROPERTIES
      ENVIRONMENT "TZ=Asia/Shanghai;QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
      TIMEOUT 300)
  endforeach()
endfunction()

# A screen library: the C++ of the calling folder and its QML views under qml/, as one static QML
# module without a plugin. shop_qml_library(NAME <target> URI <uri> [DEPENDENCIES ...] [LIBS ...])
function(shop_qml_library)
  cmake_parse_arguments(ARG "" "NAME;URI" "DEPENDENCIES;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB qml_files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
  set(dependencies)
  if(ARG_DEPENDENCIES)
    set(dependencies DEPENDENCIES ${ARG_DEPENDENCIES})
  endif()
  qt_add_library(${ARG_NAME} STATIC ${sources})
  qt_add_qml_module(${ARG_NAME}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${ARG_URI}
    NO_PLUGIN
    ${dependencies}
    QML_FILES ${qml_files}
  )
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  shop_warnings(${ARG_NAME})
  # Screens and views are built for size in release builds, as a phone app's are: their code is read
  # in and kept resident whole at start, and none of it is a hot loop. The service client and the
  # JSON reader below them stay built for speed.
  foreach(part ${ARG_NAME} ${ARG_NAME}_qmlcache)
    if(TARGET ${part})
      target_compile_options(${part} PRIVATE $<$<CONFIG:Release>:-Os>)
    endif()
  endforeach()
endfunction()
