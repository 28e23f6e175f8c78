#include "app/entry.h"
#include "app/http_get.h"

int main(int argc, char** argv) {
    // Once, before any thread exists: libcurl's global set-up is not thread-safe.
    kel::app::http_global_init();
    return kel::app::run_main(argc, argv);
}
