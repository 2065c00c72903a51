# The headphone binaural stage, included by engine/CMakeLists.txt: library ryn_binaural and its
# tests. The impulse-response table is generated at build time by tools/hrir/hrir_gen.cpp, compiled
# with the build host's own compiler, so the same generator runs (and the same table results) in
# the native and in the Win32 cross build.
find_program(RYN_HOST_CXX NAMES c++ g++ REQUIRED)
set(RYN_HRIR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../tools/hrir/hrir_gen.cpp)
set(RYN_HRIR_GENERATOR ${CMAKE_CURRENT_BINARY_DIR}/hrir_gen_host)
set(RYN_HRIR_TABLE ${CMAKE_CURRENT_BINARY_DIR}/binaural_ir_tables.cpp)
add_custom_command(
  OUTPUT ${RYN_HRIR_TABLE}
  COMMAND ${RYN_HOST_CXX} -std=c++20 -O2 -ffp-contract=off -o ${RYN_HRIR_GENERATOR} ${RYN_HRIR_SOURCE}
  COMMAND ${RYN_HRIR_GENERATOR} ${RYN_HRIR_TABLE}
  DEPENDS ${RYN_HRIR_SOURCE}
  COMMENT "Generating the binaural impulse responses"
  VERBATIM)

add_library(ryn_binaural STATIC ${CMAKE_CURRENT_LIST_DIR}/binaural_syn.cpp ${RYN_HRIR_TABLE})
# The filter kernel runs per sample on the playback thread: optimised as the DSP modules are.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/binaural_syn.cpp PROPERTIES COMPILE_OPTIONS "-O3;-fno-trapping-math;-fno-math-errno")

ryn_add_test(binaural_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/binaural_syn_test.cpp LIBS ryn_binaural)
