#include "app/entry.h"

int main(int argc, char** argv) {
    return kel::app::run_main(argc, argv);
}
