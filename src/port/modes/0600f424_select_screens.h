// Module 0x0600F424..0x06011F92: the select screens between the main menu and a race (the
// course page, the car page as transmission page or turntable, the leave-taking to the race
// set-up), the FrontSpriteQueue of 2D quadrangles and the palette steps.
#pragma once

#include "port/arith.h"

#include <cstdint>

namespace kel::vtr {

void f_0600f424(); // one frame of the select screens
// Sub-state handlers 0 to 16 (13 and 14 are not entered).
void f_0600f650(); // 0: course page set-up
void f_0600f794(); // 1: course choice
void f_0600f822(); // 2: course confirmed
void f_0600f870(); // 3: fast blink
void f_0600f898(); // 4: text buffer cleared, car page time
void f_0600f8be(); // 5: wobble
void f_0600f90a(); // next sub-state
void f_0600f914(); // 6: page scroll start
void f_0600f98c(); // 7: page scroll
void f_0600f9c6(); // 8: car page set-up
void f_0600fb78(); // 9: car choice
void f_0600fd54(); // 10: car confirmed
void f_0600fd8a(); // 11: fast blink
void f_0600fdfe(); // 12: pause before the fade
void f_0600fe38(); // 15: fade down
void f_0600fed0(); // 16: course preview

void f_0600ffd0();            // the three course pictures, the mirror counter and line
void f_060100a4(u32 i);       // course picture i
void f_06010238();            // course choice by the steering value
void f_060102a8(u32 pressed); // course choice by Right and Left
void f_060102ea(u32 pressed); // course time and confirm
void f_060103b8(u32 pressed); // transmission by Right and Left
void f_06010470();            // transmission by the steering value
u32 f_060104e0(u32 pressed);  // turntable choice by Right and Left; gives the car choice
u32 f_06010760();             // turntable choice by the steering value; gives the car choice
void f_06010a5c(u32 choice);  // car choice's colours to colour table + 256
void f_06010aa4(u32 pressed); // car page time and confirm
void f_06010b54();            // car confirm voice
void f_06010bc4();            // the two cars of the car page, on both processors
void f_06010d94(u32 slot, u32 x, u32 y, u32 z); // first processor's car (slot A)
void f_06010f04();                              // second processor's car (slot B)
void f_06011094();                              // course page blocks
void f_060111e2();                              // turntable page blocks
void f_06011310();                              // transmission page blocks
void f_0601143e();                              // course page frame block
void f_06011450();                              // car page frame block
void f_06011494(u32 page);                      // cursor 0, highlight at the page's first target
void f_060114ac(u32 page);                      // sliding highlight quads
void f_0601155e(u32 column);                    // one 2-column strip of the car page map
void f_060115f0();                              // one wobble step
void f_0601164a();                              // the wobble's two register writes
void f_06011678();                              // wobble off
void f_06011e7c();                              // turntable cursor frames
void f_06011eb4();                              // cursor frame of the page
void f_06011f1c(u32 palette);                   // 16 colours a step down
void f_06011f92(u32 palette, u32 target);       // 16 colours a step up toward the target

u32 last_selectable_car();
void turntable_step(s32 direction, u32 last, u32 start_x);
void load_choice_palette();
void set_transmission_car_colours(bool manual);

// FrontSpriteQueue. Each queueing routine drops its quadrangle when the queue holds
// FrontSpriteLimit entries already.
void f_060116a8(u32 x, u32 y, u32 angle, u32 scale, u32 colour); // flat 112 x 60, turned
void f_06011978(u32 corners, u32 x, u32 y, u32 colour);          // flat, four corner offsets
void f_06011af4(u32 x, u32 y, u32 half_width, u32 half_height, u32 angle, u32 scale, u32 id);
void front_sprite_push(u32 key, u32 flat);
void f_06011dc0(); // queue into the ZRA1 command list, then empty

uint32_t entry_0600f424(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f650(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f794(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f822(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f870(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f898(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f8be(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f90a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f914(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f98c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600f9c6(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fb78(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fd54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fd8a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fdfe(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fe38(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600fed0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0600ffd0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060100a4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010238(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060102a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060102ea(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060103b8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010470(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060104e0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010760(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010a5c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010aa4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010b54(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010bc4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010d94(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06010f04(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011094(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060111e2(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011310(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601143e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011450(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011494(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060114ac(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601155e(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060115f0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_0601164a(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011678(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_060116a8(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011978(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011af4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011dc0(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011e7c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011eb4(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011f1c(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);
uint32_t entry_06011f92(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

// ---- Car colours of the race ----
void f_06010994(); // chosen car's colours into the ZRA1 colour table
uint32_t entry_06010994(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr
