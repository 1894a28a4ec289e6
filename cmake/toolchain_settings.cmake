# Language level, warnings and sanitizers, for every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(QVAMUX_CCACHE ccache)
if(QVAMUX_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QVAMUX_CCACHE})
endif()

# Records are built with designated initialisers that leave the other fields at zero on purpose.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-missing-field-initializers
                    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -ffunction-sections -fdata-sections)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports overlapping copies in ordinary std::string concatenation (GCC bug 105329).
  add_compile_options(-Wno-restrict)
endif()
if(QVAMUX_WERROR)
  add_compile_options(-Werror)
endif()

if(QVAMUX_SANITIZERS)
  add_compile_options(-fsanitize=${QVAMUX_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QVAMUX_SANITIZERS})
endif()
