// The update check: a detached worker asks the release service for the latest
// release while the disc is found; before the game starts, the offer waits a
// short time for its answer and offers a newer release once. Every failure is
// one "update check: " or "update: " line and the game goes on.
#pragma once

#include "app/http_get.h"
#include "app/settings.h"
#include "app/update_install.h"
#include "app/update_release.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kel::app {

// Play's handle on the check; empty when the check was not started. The
// handle and the worker each hold a share of the State, so the worker may
// finish after nobody waits any more.
struct UpdateCheck {
    struct State {
        std::mutex mutex;
        std::condition_variable cond; // notified when done becomes true
        bool done = false;            // guarded by mutex, with ok, body and error
        bool ok = false;
        std::string body; // the latest-release record
        std::string error;
        UpdateEndpoints endpoints; // written before the worker starts, then only read
    };
    std::shared_ptr<State> state;
};

// The user's side of the offer: two-button boxes, the release page, the restart.
class UpdateUi {
  public:
    virtual ~UpdateUi() = default;
    // A modal box titled "Pellix"; true only when the first button was chosen.
    virtual bool ask(const std::string& message, const std::string& first,
                     const std::string& second, bool warning) = 0;
    virtual void openReleasePage() = 0;
    // Starts the program again with the list (its path first); true when started.
    virtual bool restart(const std::vector<std::string>& list) = 0;
};

// SDL2 message boxes, the browser through SDL, and posix_spawn (no shell)
// for the restart. Its failures print "update: " lines on standard output.
UpdateUi& system_update_ui();

// False when an automation option is among the arguments.
bool update_check_allowed(const std::vector<std::string>& args);

// Starts the worker unless allowed is false, the setting check_updates is
// off or PELLIX_NO_UPDATE_CHECK is set to a non-empty value.
void start_update_check(UpdateCheck& check, const Settings& settings, bool allowed);
// Starts the worker on the given endpoints.
void start_update_worker(UpdateCheck& check, const UpdateEndpoints& endpoints);

// Removes the ".old" program an earlier update left beside the program
// (the restart list's first element); a failure is ignored.
void remove_old_program(const std::vector<std::string>& restart);

// The update's part of play's start-up, after the settings are loaded and
// before the disc image is looked for: removes the old program, then starts
// the check with the permission the arguments give.
void start_update_for_play(UpdateCheck& check, const std::vector<std::string>& args,
                           const std::vector<std::string>& restart, const Settings& settings);

// The worker's one request; redirects are not followed.
FetchResult query_latest_release(const UpdateEndpoints& endpoints, std::string_view agent_version);
void update_check_worker(std::shared_ptr<UpdateCheck::State> state);

struct OfferOptions {
    UpdateUi* ui = nullptr; // null: system_update_ui()
    std::chrono::nanoseconds wait = std::chrono::nanoseconds(3'200'000'000);
    std::FILE* out = stdout;
    DownloadLimits limits;
};

// Waits for the worker, offers a newer release once, and on request installs
// it and starts it. True only when a new program was put in place (play then
// ends at once). settings.update_notified is changed and written back alone.
bool offer_update(UpdateCheck& check, const std::filesystem::path& settings_file,
                  Settings& settings, const std::vector<std::string>& restart,
                  const OfferOptions& options = {});

// Records that the version was offered: in the record, and as the one key
// update_notified of the settings file.
void mark_update_notified(const std::filesystem::path& settings_file, Settings& settings,
                          const ReleaseVersion& version, std::FILE* out = stdout);

} // namespace kel::app
