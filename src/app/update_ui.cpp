// The offer's real user interface: SDL2 message boxes, the release page in
// the browser, and the restart with posix_spawn (no shell).
#include "app/update_check.h"

#include <SDL.h>
#include <spawn.h>

// POSIX leaves this declaration to the program; restart() hands it on, so the new process starts
// with this one's environment.
extern char** environ;

namespace kel::app {
namespace {

class SystemUpdateUi final : public UpdateUi {
  public:
    bool ask(const std::string& message, const std::string& first, const std::string& second,
             bool warning) override {
        // The ids 1 and 0 come back in chosen. The button texts are borrowed from the two
        // parameters, which outlive the blocking call.
        const SDL_MessageBoxButtonData buttons[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, first.c_str()},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, second.c_str()},
        };
        SDL_MessageBoxData data{};
        data.flags = (warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) |
                     SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.window = nullptr;
        data.title = "Pellix";
        data.message = message.c_str();
        data.numbuttons = 2;
        data.buttons = buttons;
        // Neither button has the id -1, so a box closed without a choice gives the same answer as
        // the second button.
        int chosen = -1;
        if (SDL_ShowMessageBox(&data, &chosen) != 0) {
            std::printf("update: no message box (%s)\n", SDL_GetError());
            std::fflush(stdout);
            return false;
        }
        return chosen == 1;
    }

    void openReleasePage() override {
        if (SDL_OpenURL(release_page_url().c_str()) != 0) {
            std::printf("update: the page did not open (%s)\n", SDL_GetError());
            std::fflush(stdout);
        }
    }

    bool restart(const std::vector<std::string>& list) override {
        // The first element is both argv[0] and the path to start, so it must exist before front()
        // is used below.
        if (list.empty() || list.front().empty()) return false;
        std::vector<char*> argv;
        for (const std::string& arg : list) argv.push_back(const_cast<char*>(arg.c_str()));
        // posix_spawn finds the end of the arguments by this null. The other pointers borrow from
        // list, which stays unchanged until the call returns.
        argv.push_back(nullptr);
        // The new program runs on by itself; nothing waits for it.
        pid_t pid = 0;
        // The path is used as given, without a PATH search. True means only that the spawn call
        // succeeded.
        return ::posix_spawn(&pid, list.front().c_str(), nullptr, nullptr, argv.data(), environ) ==
               0;
    }
};

} // namespace

UpdateUi& system_update_ui() {
    static SystemUpdateUi ui;
    return ui;
}

} // namespace kel::app
