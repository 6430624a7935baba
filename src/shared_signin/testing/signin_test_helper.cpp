// A second process for the sign-in tests, run with an environment the test chooses:
//   hold DIR MS            takes the device lock, prints "held", keeps it MS milliseconds
//   take DIR TIMEOUT_MS    prints "taken", "timeout" or "io: <text>"
//   sign-out SERVICE DIR   signs out everywhere against an origin nobody listens on
//   store SERVICE          stores a valid record, prints "stored" or "error"
//   load SERVICE           prints "record", "none" or "error"
//   delete SERVICE         prints "deleted" or "error"
// Exit status 0 unless the arguments are wrong.
#include "shared_signin/device_lock.h"
#include "shared_signin/sign_out.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace tovik::signin;

namespace {

SigninDir dir_of(const char* path) {
    return SigninDir{path, false};
}

int hold(const char* dir, long ms) {
    auto lock = acquire_device_lock(dir_of(dir), std::chrono::milliseconds(3000));
    if (!lock) {
        std::printf("not held\n");
        return 0;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}

int take(const char* dir, long timeout_ms) {
    auto lock = acquire_device_lock(dir_of(dir), std::chrono::milliseconds(timeout_ms));
    if (lock)
        std::printf("taken\n");
    else if (lock.error().kind == LockError::Kind::Timeout)
        std::printf("timeout\n");
    else
        std::printf("io: %s\n", lock.error().text.c_str());
    return 0;
}

int sign_out(const char* service, const char* dir) {
    HttpClient client;
    client.origin = "https://127.0.0.1:9"; // the discard port: nothing answers
    SharedSignin signin{SigninVault::for_service(service), dir_of(dir), kLockTimeout, client};
    auto result = sign_out_everywhere(signin);
    if (result)
        std::printf("%s\n", result.value() ? "true" : "false");
    else
        std::printf("%s\n", result.error().word().c_str());
    return 0;
}

int store(const char* service) {
    auto record = SharedRecord::make("u1", "abcdefghijklmnop");
    std::printf("%s\n", store_shared_record(SigninVault::for_service(service), record->to_json())
                            ? "stored"
                            : "error");
    return 0;
}

int load(const char* service) {
    auto record = load_shared_record(SigninVault::for_service(service));
    std::printf("%s\n", !record ? "error" : record->has_value() ? "record" : "none");
    return 0;
}

int delete_record(const char* service) {
    std::printf("%s\n",
                delete_shared_record(SigninVault::for_service(service)) ? "deleted" : "error");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 4)
        return hold(argv[2], std::stol(argv[3]));
    if (command == "take" && argc == 4)
        return take(argv[2], std::stol(argv[3]));
    if (command == "sign-out" && argc == 4)
        return sign_out(argv[2], argv[3]);
    if (command == "store" && argc == 3)
        return store(argv[2]);
    if (command == "load" && argc == 3)
        return load(argv[2]);
    if (command == "delete" && argc == 3)
        return delete_record(argv[2]);
    std::fprintf(stderr, "usage: signin_test_helper hold|take|sign-out|store|load|delete ...\n");
    return 64;
}
