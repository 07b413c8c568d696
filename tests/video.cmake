# The video road's tests: small videos made in the tests through FFmpeg's
# libraries, run through the job, and read back.
orvalo_add_test(test_video test_video.cpp test_video_fixtures.cpp)
orvalo_add_test(test_video_cli test_video_cli.cpp test_video_fixtures.cpp)
add_dependencies(test_video_cli orvalo-cli)
target_compile_definitions(test_video_cli PRIVATE ORVALO_CLI="$<TARGET_FILE:orvalo-cli>")
