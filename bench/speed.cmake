# Speed benchmarks of the engine (scripts/bench.sh runs them).
add_library(orvalo_benchsupport STATIC BenchSupport.cpp)
target_include_directories(orvalo_benchsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvalo_benchsupport PUBLIC orvalo_engine)

# Whole pictures against the straightforward path; peak memory of a job.
if(TARGET orvalo_reference)
add_executable(bench_pictures bench_pictures.cpp)
target_link_libraries(bench_pictures PRIVATE orvalo_benchsupport orvalo_reference)
endif()
add_executable(bench_memory bench_memory.cpp)
target_link_libraries(bench_memory PRIVATE orvalo_benchsupport)

# Tile transforms per second (Google Benchmark), against the reference and,
# where libfftw3-dev is installed, FFTW's best plan.
if(benchmark_FOUND AND TARGET orvalo_reference)
  add_executable(bench_tiles bench_tiles.cpp)
  target_link_libraries(bench_tiles PRIVATE orvalo_benchsupport orvalo_reference benchmark::benchmark)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(FFTW3 QUIET IMPORTED_TARGET fftw3)
  endif()
  if(FFTW3_FOUND)
    target_link_libraries(bench_tiles PRIVATE PkgConfig::FFTW3)
    target_compile_definitions(bench_tiles PRIVATE ORVALO_BENCH_FFTW=1)
  endif()
endif()
