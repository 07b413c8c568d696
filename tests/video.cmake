# The video road's tests: small videos made in the tests through FFmpeg's
# libraries, run through the job, and read back.
orvalo_add_test(test_video test_video.cpp test_video_fixtures.cpp)
