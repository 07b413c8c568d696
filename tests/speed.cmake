# The fast engine against the straightforward path: thread counts, tile
# sides, instruction sets, abort during a parallel walk.
orvalo_add_test(test_speed test_speed_grid.cpp test_speed_walk.cpp)
