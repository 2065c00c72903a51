# Google Benchmark for the Win32 build: there is no mingw package of it, so its release sources
# (Debian's orig tarball of the same version as the native libbenchmark-dev, unpacked into
# RYN_BENCHMARK_DIR by the entry script) are built here as a static library. Defines the target
# benchmark::benchmark like the native package, or nothing when the sources are absent.
set(RYN_BENCHMARK_DIR ${CMAKE_SOURCE_DIR}/.deps/benchmark-1.7.1 CACHE PATH "Google Benchmark sources for Win32")
if(NOT EXISTS ${RYN_BENCHMARK_DIR}/src/benchmark.cc)
  message(STATUS "Google Benchmark sources not found in ${RYN_BENCHMARK_DIR}: no Win32 benchmarks")
  return()
endif()
file(GLOB RYN_BENCHMARK_SOURCES ${RYN_BENCHMARK_DIR}/src/*.cc)
list(FILTER RYN_BENCHMARK_SOURCES EXCLUDE REGEX "benchmark_main\\.cc$")
add_library(ryn_google_benchmark STATIC ${RYN_BENCHMARK_SOURCES})
target_include_directories(ryn_google_benchmark SYSTEM PUBLIC ${RYN_BENCHMARK_DIR}/include)
target_compile_definitions(ryn_google_benchmark PUBLIC BENCHMARK_STATIC_DEFINE PRIVATE HAVE_STD_REGEX
                           BENCHMARK_VERSION="v1.7.1")
# Its Windows code calls the ANSI API with char strings: the project-wide UNICODE must not apply.
target_compile_options(ryn_google_benchmark PRIVATE -O2 -w -UUNICODE -U_UNICODE)
target_link_libraries(ryn_google_benchmark PUBLIC shlwapi)
add_library(benchmark::benchmark ALIAS ryn_google_benchmark)
