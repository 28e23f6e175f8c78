// Starts the update worker against a server that never answers and ends the
// program at once, as a play start-up without a disc does.
// Arguments: "http" or "https", the server's port on 127.0.0.1.
#include "app/update_check.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    kel::app::http_global_init();
    if (argc != 3) return 1;
    std::string base = std::string("http://127.0.0.1:") + argv[2];
    kel::app::UpdateEndpoints endpoints = kel::app::update_endpoints_for(base.c_str());
    endpoints.api.secure = std::string(argv[1]) == "https";
    kel::app::UpdateCheck check;
    kel::app::start_update_worker(check, endpoints);
    // Long enough for the worker to be connected and waiting for its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fputs("play: no disc image\n", stderr);
    return 2;
}
