# The time the start-up sign-in adds to start-up.
add_executable(tovik-bench-signin-start signin_start_bench.cpp)
target_link_libraries(tovik-bench-signin-start PRIVATE tovik_signin signin_testing)
tovik_warnings(tovik-bench-signin-start)
