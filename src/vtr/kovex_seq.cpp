// Kovex sequence players: eight players read MIDI-like event lists from sound RAM at
// the tempo of their tempo maps, one timer tick (taken as 2 ms) at a time, and post
// channel events into the driver's event ring on their own event group.
#include "vtr/kovex.h"

#include "vtr/kovex_io.h"

namespace kel::vtr {

using namespace kovex;

namespace {

// Amounts that the prefix bytes 0x88-0x8B add to the gate, and 0x8C-0x8F to the delay, of the
// event that follows them. Prefixes add up: 0x88 0x88 before a note lengthens its gate by 1024.
constexpr uint32_t kGateAdd[4] = {512, 2048, 4096, 8192};
constexpr uint32_t kDeltaAdd[4] = {256, 512, 2048, 4096};

// Accepts 200000 to 1500000 inclusive with one compare: a smaller t wraps in the unsigned
// subtraction, so 199999 becomes 0xFFFFFFFF and is refused too.
bool tempo_out_of_range(uint32_t t) {
    return t - 200000u > 1300000u;
}

// Player id in bits 5-7, second-bank flag in bit 4, channel in the low four bits: player 3, flag
// 1, status 0x95 gives 0x75. kovex_process_events takes it apart again with 0xE0 and 0x1F.
uint8_t target_byte(const KovexPlayer& pl, uint8_t flag, uint8_t status) {
    return static_cast<uint8_t>((((pl.id * 2) | (flag & 1)) << 4) | (status & 0x0F));
}

// Room in the ring is not tested here; kovex_player_step keeps a reserve free before it posts, and
// note-offs draw on that reserve.
void post(SoundSystem& s, uint8_t kind, uint8_t target, uint8_t d1, uint8_t d2) {
    KovexDriver& k = s.kovex;
    k.events[k.event_write] = {kind, target, d1, d2};
    ++k.event_write;
}

// Ends the player with state 0 and a status, after releasing its notes when asked.
void end_player(SoundSystem& s, uint8_t p, uint8_t status, bool release) {
    KovexPlayer& pl = s.kovex.players[p];
    if (release) kovex_release_notes(s, p);
    pl.status = status;
    pl.state = 0;
    // Without 0x80 the player no longer steps, and without 0x01 kovex_pending_note_offs does not
    // end it a second time.
    pl.flags = 0;
    kovex_report(s, p);
}

// Keeps an event that has been read but is not yet due. Bit 4 of the channel becomes the
// second-bank flag, and the gate gets 8 fraction bits to match step; the caller scales the delay
// the same way.
void take_pending(KovexPlayer& pl, const KovexRead& r) {
    pl.pending_status = static_cast<uint8_t>(r.kind | (r.channel & 0x0F));
    pl.pending_data1 = r.data1;
    pl.pending_data2 = r.data2;
    pl.second_bank = (r.channel >> 4) & 1;
    pl.gate = r.gate << 8;
}

// Velocity of a note-on after the fade attenuation.
uint8_t faded_velocity(const KovexPlayer& pl, uint8_t v) {
    // Fade values are attenuations with 8 fraction bits: the moving level counts while flag 0x10
    // is set, the target once the fade is over. A velocity of 100 at level 0x2000 loses 32 and
    // goes out as 68.
    const uint8_t t =
        static_cast<uint8_t>(((pl.flags & 0x10) ? pl.fade_level : pl.fade_target) >> 8);
    return v > t ? static_cast<uint8_t>(v - t) : 0;
}

// One fade step; true when the player stopped.
bool fade_step(SoundSystem& s, uint8_t p) {
    KovexPlayer& pl = s.kovex.players[p];
    const uint32_t l = pl.fade_level, m = pl.fade_target, st = pl.fade_step;
    bool done = false, up = false;
    if (l >= m) {
        // The first test catches a step that would pass below zero, the second one that reaches
        // the target. From 0x2000 to 0x1000 by 0x800 the first step gives 0x1800 and goes on, the
        // second gives 0x1000 and is done.
        done = l < st || m >= l - st;
        pl.fade_level = static_cast<uint16_t>(l - st);
    } else {
        up = true;
        done = l + st > 0xFFFF || l + st >= m;
        pl.fade_level = static_cast<uint16_t>(l + st);
    }
    if (!done) return false;
    // A fade up to attenuation 127 ends in silence, so the player stops here, and the true result
    // makes kovex_player_step leave before it posts anything more. Reaching 0x7F00 from above does
    // not stop it.
    if (up && m == 0x7F00) {
        pl.flags = 0;
        kovex_release_notes(s, p);
        pl.pending_notes = 0;
        pl.state = pl.status = 0;
        kovex_report(s, p);
        return true;
    }
    // With 0x10 clear, faded_velocity goes over to fade_target, so a last step that overshot the
    // target is not heard.
    pl.flags &= static_cast<uint8_t>(~0x10);
    pl.state = 1;
    pl.status = 0;
    kovex_report(s, p);
    return false;
}

} // namespace

void kovex_report(SoundSystem& s, uint8_t p) {
    // The report's place in sound RAM follows pl.id and not p, so the id must be set before the
    // first report.
    const KovexPlayer& pl = s.kovex.players[p & 7];
    set8(s, kKovexPlayerReports + 2 * uint32_t{pl.id}, pl.state);
    set8(s, kKovexPlayerReports + 2 * uint32_t{pl.id} + 1, pl.status);
}

bool kovex_set_tempo(KovexPlayer& pl, uint32_t tempo) {
    if (tempo_out_of_range(tempo) || pl.resolution == 0) return false;
    pl.tempo = tempo;
    // With a tempo in microseconds per beat, q is the length of one sequence tick, and 512000 is
    // 2000 times 256: step is the sequence ticks per 2 ms with 8 fraction bits. Tempo 500000 at
    // resolution 480 gives q 1041 and step 491, about 1.92 ticks.
    const uint32_t q = (tempo / pl.resolution) & 0xFFFF;
    // The mask can leave 0 when the resolution is small: 1310720 / 20 is 65536. The division below
    // must not see that; the old step then stays.
    if (q == 0) return false;
    pl.base_step = static_cast<uint16_t>(512000u / q);
    pl.step = pl.base_step;
    return true;
}

// Mode 2 reads the header and the first tempo entry, mode 3 the next tempo entry, mode 1 rewinds
// the event list and reads its first event, and mode 0 reads the next event. Code 0 means
// something was read, 1 the end, 0xFF a list that cannot be played. For tempo entries the gate
// field carries the tempo.
KovexRead kovex_read_sequence(SoundSystem& s, uint8_t p, uint8_t mode) {
    KovexReader& r = s.kovex.readers[p & 7];
    const uint32_t a = s.kovex.players[p & 7].sequence;
    KovexRead out;
    if (mode == 2) {
        r.event_base = offset(a, s16(s, a + 4));
        const uint16_t loop = u16(s, a + 6);
        r.tempo_loop = loop != 0 ? a + loop : 0;
        out.delta = u32(s, a + 8);
        out.gate = u32(s, a + 12);
        r.tempo_pointer = a + 16;
        return out;
    }
    if (mode == 3) {
        // The tempo map ends where the events begin. The test is for equality, so the 8-byte
        // entries must land exactly on event_base. A map without a loop gives code 1, and the
        // player keeps its last tempo.
        if (r.tempo_pointer == r.event_base) {
            if (r.tempo_loop == 0) {
                out.code = 1;
                return out;
            }
            r.tempo_pointer = r.tempo_loop;
        }
        out.delta = u32(s, r.tempo_pointer);
        out.gate = u32(s, r.tempo_pointer + 4);
        r.tempo_pointer += 8;
        return out;
    }
    if (mode == 1) {
        r.event_base = offset(a, s16(s, a + 4));
        r.loop_point = 0;
        // Left over from an earlier sequence, a call count would make the new one jump to a stale
        // return point.
        r.call_count = 0;
        r.events = r.event_base;
    }
    uint32_t pos = r.events;
    for (uint32_t meta = 0;; ++meta) {
        if (meta > kKovexMetaLimit) { // a loop of meta bytes with no event in it
            r.events = pos;
            out.code = 0xFF;
            return out;
        }
        const uint8_t b = u8(s, pos);
        if (b < 0x80) {
            out.kind = 0x90;
            out.channel = b & 0x1F;
            out.data1 = u8(s, pos + 1);
            out.data2 = u8(s, pos + 2);
            // Bits 6 and 5 of the first byte are bit 8 of the gate and of the delay. The bytes 61
            // 3C 64 10 05 are channel 1, note 60, velocity 100, gate 272 and delay 261.
            out.gate += u8(s, pos + 3) + ((b & 0x40) ? 256u : 0u);
            out.delta += u8(s, pos + 4) + ((b & 0x20) ? 256u : 0u);
            pos += 5;
        } else if (b >= 0xA0 && b <= 0xBF) {
            const uint8_t d1 = u8(s, pos + 1);
            out.kind = b & 0xF0;
            // The channel's bit 4 travels as the top bit of the first data byte: 0x80 shifted
            // right by 3 is 0x10.
            out.channel = static_cast<uint8_t>((b & 0x0F) | ((d1 & 0x80) >> 3));
            out.data1 = d1 & 0x7F;
            out.data2 = u8(s, pos + 2);
            out.delta += u8(s, pos + 3);
            pos += 4;
        } else if (b >= 0xC0 && b <= 0xEF) {
            const uint8_t d = u8(s, pos + 1);
            out.kind = b >= 0xE0 ? 0xE0 : b & 0xF0;
            out.channel = static_cast<uint8_t>((b & 0x0F) | ((d & 0x80) >> 3));
            if (b >= 0xE0) {
                // A bend has a single data byte, the upper seven bits; 64 with a low part of 0 is
                // the centre in kovex_bend_value.
                out.data1 = 0;
                out.data2 = d & 0x7F;
            } else {
                out.data1 = d & 0x7F;
                out.data2 = 0;
            }
            out.delta += u8(s, pos + 2);
            pos += 3;
        } else if (b == 0x81) {
            // Plays a stretch found from event_base for the given number of events, then goes on
            // after these four bytes. There is one return point, so a call within a call replaces
            // it. A count of 0 never counts down and acts as a jump.
            r.return_point = pos + 4;
            r.call_count = u8(s, pos + 3);
            pos = r.event_base + u16(s, pos + 1);
            continue;
        } else if (b == 0x82) {
            out.delta += u8(s, pos + 1);
            // The first marker met sets the loop point just behind itself, and each later one
            // jumps back there. The marker's delay byte counts in both cases.
            if (r.loop_point == 0) {
                r.loop_point = pos + 2;
                pos += 2;
            } else {
                pos = r.loop_point;
            }
            continue;
        } else if (b >= 0x88 && b <= 0x8B) {
            out.gate += kGateAdd[b - 0x88];
            ++pos;
            continue;
        } else if (b >= 0x8C && b <= 0x8F) {
            out.delta += kDeltaAdd[b - 0x8C];
            ++pos;
            continue;
        } else {
            // The position stays on the ending byte, so a further read gives the same code again.
            r.events = pos;
            out.code = b == 0x83 ? 1 : 0xFF;
            return out;
        }
        // Only real events count against a call, not the meta bytes, which go round the loop with
        // continue.
        if (r.call_count != 0 && --r.call_count == 0) pos = r.return_point;
        r.events = pos;
        return out;
    }
}

void kovex_start_sequence(SoundSystem& s, uint8_t p, uint32_t address) {
    p &= 7;
    KovexPlayer& pl = s.kovex.players[p];
    if (pl.state != 0) {
        pl.flags = 0;
        kovex_release_notes(s, p);
        pl.pending_notes = 0;
    }
    pl.sequence = address;
    pl.status = 0;
    // A fade asked for while the player was stopped has left flag 0x10 set, and the sequence then
    // starts in state 2, fading in. A restart of a running player has just cleared it.
    pl.state = (pl.flags & 0x10) ? 2 : 1;
    pl.id = p;
    kovex_report(s, p);
    set16(s, kKovexPlayTimes + 2 * uint32_t{p}, 0);
    const uint16_t res = u16(s, address);
    if (res < 24 || res > 960) {
        pl.status = 0x80;
        kovex_report(s, p);
        return;
    }
    // Must be stored before kovex_set_tempo, which divides by it. With 24 to 960 and a tempo in
    // range, q lies between 208 and 62500, so the step is never 0.
    pl.resolution = res;
    pl.pending_notes = 0;
    KovexRead t = kovex_read_sequence(s, p, 2);
    if (tempo_out_of_range(t.gate)) {
        pl.status = 0x83;
        kovex_report(s, p);
        return;
    }
    pl.tempo_countdown = t.delta << 8;
    kovex_set_tempo(pl, t.gate);
    KovexRead e = kovex_read_sequence(s, p, 1);
    if (e.code != 0) {
        pl.status = e.code == 1 ? 0x82 : 0xFF;
        kovex_report(s, p);
        return;
    }
    pl.flags &= 0x10;
    take_pending(pl, e);
    pl.event_countdown = static_cast<int32_t>(e.delta << 8);
    // Set only after every check has passed. A start that fails earlier leaves its code in the
    // status, and the player does not step.
    pl.flags |= 0x80;
}

void kovex_player_step(SoundSystem& s, uint8_t p) {
    p &= 7;
    KovexDriver& k = s.kovex;
    KovexPlayer& pl = k.players[p];
    if ((pl.flags & 0x80) == 0 || (pl.flags & 0x40) != 0) return;

    const uint32_t c = pl.tempo_countdown;
    // The subtraction may wrap below zero; adding the next delay brings it back with the overrun
    // kept. Count 100 with step 491 is 391 too low, and a delay of 10 ticks (2560) then leaves
    // 2169.
    pl.tempo_countdown = c - pl.step;
    if (c < pl.step) {
        KovexRead t = kovex_read_sequence(s, p, 3);
        if (t.code == 0) {
            if (tempo_out_of_range(t.gate)) {
                end_player(s, p, 0x83, true);
                return;
            }
            pl.tempo_countdown += t.delta << 8;
            kovex_set_tempo(pl, t.gate);
        }
    }

    if (pl.flags & 0x10) {
        if (pl.fade_countdown == 0) {
            // One fade step in 50 ticks, or 100 ms; the play time below counts in the same unit.
            pl.fade_countdown = 49;
            if (fade_step(s, p)) return;
        } else {
            --pl.fade_countdown;
        }
    }

    if (pl.time_countdown == 0) {
        pl.time_countdown = 49;
        const uint32_t at = kKovexPlayTimes + 2 * uint32_t{pl.id};
        set16(s, at, static_cast<uint16_t>(u16(s, at) + 1));
    } else {
        --pl.time_countdown;
    }

    // The event list has ended but notes still sound; kovex_pending_note_offs ends the player with
    // the last of them.
    if (pl.flags & 0x01) return;
    const uint32_t e = static_cast<uint32_t>(pl.event_countdown);
    // The overrun stays in the countdown as zero or a negative value, so lateness does not add up
    // over the events: 300 with step 491 gives -191.
    pl.event_countdown = static_cast<int32_t>(e - pl.step);
    if (e > pl.step) return;

    do {
        // A loop with no delay would post without end: stop while the ring still has
        // room for this player's note-offs and the other players' events.
        if (255u - pending_events(s) < kKovexRingReserve) {
            end_player(s, p, 0xFF, true);
            return;
        }
        const uint8_t sent = kovex_post_event(s, p, pl.pending_status, pl.pending_data1,
                                              pl.pending_data2, pl.second_bank);
        if ((pl.pending_status & 0xF0) == 0x90) {
            for (KovexPendingNote& n : k.pending) {
                if (n.flags & 0x80) continue;
                n.flags = static_cast<uint8_t>(0x80 | (pl.second_bank & 1));
                n.status = pl.pending_status;
                n.note = pl.pending_data1;
                n.velocity = sent;
                // The note starts late by the overrun, so its length shrinks by the same amount: a
                // gate of 120 ticks is 30720, and with a countdown of -191 it becomes 30529.
                n.remaining = wadd(static_cast<int32_t>(pl.gate), pl.event_countdown);
                n.player = p;
                ++pl.pending_notes;
                break;
            }
        }
        KovexRead r = kovex_read_sequence(s, p, 0);
        if (r.code == 1) {
            pl.flags |= 0x01;
            if (pl.pending_notes != 0) return;
            end_player(s, p, 0, false);
            return;
        }
        if (r.code != 0) {
            end_player(s, p, r.code, true);
            return;
        }
        take_pending(pl, r);
        // Events whose delays do not lift the countdown above zero, such as the notes of a chord,
        // go out in this same tick.
        pl.event_countdown = wadd(pl.event_countdown, static_cast<int32_t>(r.delta << 8));
    } while (pl.event_countdown <= 0);
}

void kovex_pending_note_offs(SoundSystem& s) {
    KovexDriver& k = s.kovex;
    for (KovexPendingNote& n : k.pending) {
        if ((n.flags & 0x80) == 0) continue;
        const uint8_t p = n.player & 7;
        KovexPlayer& pl = k.players[p];
        // A held player's notes keep their remaining time along with its countdowns.
        if (pl.flags & 0x40) continue;
        n.remaining = wsub(n.remaining, static_cast<int32_t>(pl.step));
        if (n.remaining > 0) continue;
        kovex_post_event(s, p, static_cast<uint8_t>(0x80 | (n.status & 0x0F)), n.note, n.velocity,
                         n.flags & 1);
        n.flags = 0;
        --pl.pending_notes;
        if (pl.pending_notes == 0 && (pl.flags & 0x01)) end_player(s, p, 0, false);
    }
}

uint8_t kovex_post_event(SoundSystem& s, uint8_t p, uint8_t status, uint8_t d1, uint8_t d2,
                         uint8_t flag) {
    const KovexPlayer& pl = s.kovex.players[p & 7];
    if ((status & 0xF0) == 0x90) d2 = faded_velocity(pl, d2);
    // The kind is the status nibble without its top bit: 0x80 gives 0, 0x90 gives 1, 0xB0 gives 3,
    // 0xC0 gives 4 and 0xE0 gives 6. The velocity as sent is returned so that the note-off can
    // carry it too.
    post(s, (status >> 4) & 7, target_byte(pl, flag, status), d1, d2);
    return d2;
}

// Posts the note-offs at once, whatever time the notes have left. The player's pending_notes is
// not changed here; kovex_start_sequence zeroes it before the player runs again.
void kovex_release_notes(SoundSystem& s, uint8_t p) {
    KovexDriver& k = s.kovex;
    const KovexPlayer& pl = k.players[p & 7];
    for (KovexPendingNote& n : k.pending) {
        if ((n.flags & 0x80) == 0 || n.player != (p & 7)) continue;
        n.flags &= 0x7F;
        post(s, 0, target_byte(pl, n.flags, n.status), n.note, n.velocity);
        n.flags = 0;
    }
}

void kovex_stop_all_sequences(SoundSystem& s) {
    for (uint8_t p = 0; p < 8; ++p) {
        KovexPlayer& pl = s.kovex.players[p];
        pl.flags = 0;
        kovex_release_notes(s, p);
        pl.state = pl.status = 0;
        kovex_report(s, p);
    }
}

void kovex_player_abort(SoundSystem& s, uint8_t p, uint8_t code) {
    // With code 0 the notes are not cut: their entries stay in the pending list and their
    // note-offs follow when due.
    end_player(s, p & 7, code, code != 0);
}

void kovex_fade(SoundSystem& s, uint8_t p, uint8_t volume, uint8_t time) {
    KovexPlayer& pl = s.kovex.players[p & 7];
    // Volume turned into attenuation: 127 gives 0, and 0 gives 127, the target at which fade_step
    // stops the player. The old target d is read now because both helpers below overwrite it.
    const uint8_t e = static_cast<uint8_t>(127 - (volume & 0x7F));
    const uint8_t d = static_cast<uint8_t>(pl.fade_target >> 8);
    auto clear = [&] {
        pl.flags &= static_cast<uint8_t>(~0x10);
        pl.fade_target = static_cast<uint16_t>(e << 8);
    };
    auto set_up = [&] {
        pl.fade_target = static_cast<uint16_t>(e << 8);
        const uint32_t diff = static_cast<uint32_t>(e > d ? e - d : d - e) & 0x7F;
        // Sets the change per fade step so that the fade takes about time steps of 100 ms: 64 over
        // time 4 is 16384 / 4 = 4096. The callers have excluded time 0, and a difference of 1 over
        // 255 still gives a step of 1.
        pl.fade_step = static_cast<uint16_t>((diff << 8) / time);
        pl.flags |= 0x10;
    };
    auto state_report = [&](uint8_t state) {
        pl.state = state;
        pl.status = 0;
        kovex_report(s, p);
    };
    switch (pl.state) {
    case 0:
        if (time == 0) {
            clear();
        } else if (e != d) {
            // A stopped player gets its fade prepared from full attenuation, ready for the next
            // start.
            pl.fade_level = 0x7F00;
            set_up();
        }
        break;
    case 1:
        if (time == 0) {
            clear();
        } else {
            state_report(2);
            if (e != d) {
                pl.fade_level = static_cast<uint16_t>(d << 8);
                set_up();
            }
        }
        break;
    case 2:
        if (time == 0) {
            clear();
            state_report(1);
        } else if (e != d) {
            // A fade under way is turned towards the new target from the level it has reached;
            // fade_level is not reset.
            set_up();
        }
        break;
    case 3:
        if (time == 0) clear();
        break;
    case 4:
        if (time == 0) {
            clear();
            state_report(3);
        }
        break;
    default: break;
    }
}

} // namespace kel::vtr
