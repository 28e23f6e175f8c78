/*
 * Runs a background query for the latest release and, before play begins, turns its answer into an
 * offer to the user. start_update_for_play clears the leftover program and starts a detached
 * worker, which sends one request and publishes the result in a State shared with the UpdateCheck
 * handle. offer_update later waits for that result, compares versions, asks through UpdateUi and
 * hands an accepted update to download_and_install. A handle whose state is null means that no
 * check was started, and offer_update then returns at once. The mutex guards the result fields,
 * while the endpoints are set before the thread exists and need no lock.
 */
#include "app/update_check.h"

#include "app/json.h"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

namespace kel::app {
namespace {

// Options of automated runs, which never check.
const char* const automation_options[] = {"--input",  "--fields",        "--frame-log",
                                          "--window", "--settings-shot", "--out",
                                          "--hidden", "--unpaced"};

// The release's tag: the first top-level "tag_name", a string written without escapes.
std::optional<std::string> release_tag(std::string_view body) {
    std::optional<JsonValue> root = parse_json(body);
    if (!root) return std::nullopt;
    const JsonValue* tag = root->find("tag_name");
    // An empty result is not an error to the caller: offer_update prints the latest version as
    // "unreadable" and offers nothing.
    if (!tag || tag->kind != JsonKind::String || tag->escaped) return std::nullopt;
    return tag->text;
}

void print(std::FILE* out, const std::string& line) {
    // The flush makes the line appear at once even when the stream is buffered, as it is when
    // written to a pipe or a file.
    std::fputs(line.c_str(), out);
    std::fflush(out);
}

} // namespace

bool update_check_allowed(const std::vector<std::string>& args) {
    // Whole arguments are compared, so "--out" blocks the check but "--out=x" does not match. An
    // empty list allows it.
    for (const std::string& arg : args)
        for (const char* option : automation_options)
            if (arg == option) return false;
    return true;
}

void start_update_worker(UpdateCheck& check, const UpdateEndpoints& endpoints) {
    auto state = std::make_shared<UpdateCheck::State>();
    state->endpoints = endpoints;
    // The handle takes its share before the local pointer is moved into the thread; after the move
    // the local one is null.
    check.state = state;
    // Nobody joins the thread. Its own share keeps the State, with its mutex and condition
    // variable, alive if the handle goes first.
    std::thread(update_check_worker, std::move(state)).detach();
}

void start_update_check(UpdateCheck& check, const Settings& settings, bool allowed) {
    const char* off = std::getenv("PELLIX_NO_UPDATE_CHECK");
    // An unset variable and an empty one both let the check run. On this return check.state stays
    // as it was.
    if (!allowed || !settings.check_updates || (off && *off)) return;
    start_update_worker(check, update_endpoints());
}

void remove_old_program(const std::vector<std::string>& restart) {
    if (restart.empty() || restart.front().empty()) return;
    std::error_code ec;
    // The error_code form does not throw, and a missing file is no error, which is the usual case
    // when no update came before.
    std::filesystem::remove(path_with_suffix(restart.front(), ".old"), ec);
}

void start_update_for_play(UpdateCheck& check, const std::vector<std::string>& args,
                           const std::vector<std::string>& restart, const Settings& settings) {
    // Runs before the permission is looked at, so the old program is removed even in runs that do
    // not check.
    remove_old_program(restart);
    start_update_check(check, settings, update_check_allowed(args));
}

FetchResult query_latest_release(const UpdateEndpoints& endpoints, std::string_view agent_version) {
    // At most 0x40000 bytes (256 KiB) of answer, 3000 ms for the whole request and 2500 ms for a
    // single phase. The default wait in OfferOptions is 3200 ms, a little longer, so a request
    // that times out can still report its own error.
    HttpResponse r =
        http_get(endpoints.api, agent_version, "application/vnd.github+json", 0x40000, 3000, 2500);
    if (r.ok && r.status == 200) return {true, std::move(r.body), {}};
    if (r.ok)
        return {false,
                {},
                endpoints.api.host + " answered HTTP " + std::to_string(r.status) +
                    " (a redirect: not followed)"};
    return {false, {}, r.error};
}

// Touches the State only under its mutex (endpoints aside, which nobody
// writes any more) and prints nothing: the process may end while it runs.
void update_check_worker(std::shared_ptr<UpdateCheck::State> state) {
    // The request runs without the lock, so offer_update can take the mutex and give up at its
    // deadline while the network is slow.
    FetchResult result = query_latest_release(state->endpoints, version_text(program_version));
    {
        // The result and done change under one lock, so a waiter that sees done also sees the
        // matching ok, body and error.
        std::lock_guard lock(state->mutex);
        state->ok = result.ok;
        state->body = std::move(result.body);
        state->error = std::move(result.error);
        state->done = true;
    }
    // Notified after the lock is released, so the woken waiter does not run straight into a held
    // mutex.
    state->cond.notify_all();
}

void mark_update_notified(const std::filesystem::path& settings_file, Settings& settings,
                          const ReleaseVersion& version, std::FILE* out) {
    // The record in memory is changed first and stays changed when the file cannot be written; the
    // failure costs one line and is not passed on.
    settings.update_notified = version_text(version);
    std::string error;
    if (!save_settings_keys(settings_file, settings, {"update_notified"}, error))
        print(out, "update: " + settings_file.string() + " not written: " + error + "\n");
}

bool offer_update(UpdateCheck& check, const std::filesystem::path& settings_file,
                  Settings& settings, const std::vector<std::string>& restart,
                  const OfferOptions& options) {
    if (!check.state) return false;
    UpdateCheck::State& state = *check.state;
    UpdateUi& ui = options.ui ? *options.ui : system_update_ui();
    std::FILE* out = options.out;

    // The answer is copied and the lock let go before anything is asked or fetched.
    bool ok = false;
    std::string body;
    std::string error;
    {
        // Fixed before the lock is taken, so time spent getting the mutex counts too. The steady
        // clock is not moved by changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + options.wait;
        std::unique_lock lock(state.mutex);
        // The predicate returns at once when the worker has already finished, and makes spurious
        // wake-ups harmless. False means the deadline passed with done still unset.
        if (!state.cond.wait_until(lock, deadline, [&] { return state.done; })) {
            lock.unlock();
            print(out, "update check: no answer in time\n");
            return false;
        }
        ok = state.ok;
        body = state.body;
        error = state.error;
    }
    if (!ok) {
        print(out, "update check: " + error + "\n");
        return false;
    }

    const std::string own = version_text(program_version);
    std::optional<std::string> tag = release_tag(body);
    std::optional<ReleaseVersion> latest = tag ? parse_version(*tag) : std::nullopt;
    std::optional<ReleaseVersion> offered_before = parse_version(settings.update_notified);
    // With own version 1.0.0, tag "v1.1.0" and nothing recorded, 1.1.0 is offered. Once "1.1.0" is
    // recorded it is not greater than itself and is skipped, while 1.2.0 would be offered. A
    // recorded text that does not parse counts as never offered.
    if (!latest || !(*latest > program_version) ||
        (offered_before && !(*latest > *offered_before))) {
        print(out, "update check: nothing to offer (this " + own + ", the latest " +
                       (tag ? *tag : std::string("unreadable")) + ", offered before: " +
                       (settings.update_notified.empty() ? std::string("none")
                                                         : settings.update_notified) +
                       ")\n");
        return false;
    }

    const std::string version = version_text(*latest);
    std::optional<std::string> digest = release_asset_digest(body, release_asset_name(*latest));
    print(out, "update check: " + version + " is out\n");

    // Installing needs both a digest to compare with and the program's path from the restart list.
    // Lacking either, the user is offered the download page instead.
    if (!digest || restart.empty()) {
        bool open = ui.ask("Pellix " + version + " is out (this is " + own +
                               ").\n\nOpen its download page?",
                           "Open the page", "Not now", false);
        mark_update_notified(settings_file, settings, *latest, out);
        if (open) ui.openReleasePage();
        return false;
    }

    bool update = ui.ask("Pellix " + version + " is out (this is " + own +
                             ").\n\nUpdate now? Pellix downloads it from GitHub, puts it in "
                             "place of this one and starts again (a few seconds). Your "
                             "settings and saves are kept.",
                         "Update", "Not now", false);
    // Recorded whatever the answer, and before the download, so a refused or failed update is not
    // offered again on the next start.
    mark_update_notified(settings_file, settings, *latest, out);
    if (!update) return false;

    std::string install_error;
    if (download_and_install(state.endpoints, *latest, *digest,
                             std::filesystem::path(restart.front()), install_error, out,
                             options.limits)) {
        print(out, "update: " + version + " is in place; starting it\n");
        // A failed restart still returns true, because the file on disk is already the new program
        // and play must end. The box only tells the user, so its answer is not used.
        if (!ui.restart(restart))
            ui.ask("Pellix " + version + " is in place. Start Pellix again to play it.", "OK",
                   "Close", false);
        return true;
    }
    print(out, "update: " + install_error + "\n");
    if (ui.ask("The update did not complete: " + install_error + ".\n\nThis version (" + own +
                   ") starts now. Pellix " + version + " can be downloaded from its page.",
               "Open the page", "Play", true))
        ui.openReleasePage();
    return false;
}

} // namespace kel::app
