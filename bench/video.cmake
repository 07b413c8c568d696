# The video road's benchmark: time outside the engine per frame, and peak
# memory over a long input. Plain executable; run by scripts/bench-video.sh.
add_executable(bench_video bench_video.cpp)
target_link_libraries(bench_video PRIVATE orvalo_core)
add_dependencies(bench_video orvalo_masks)
