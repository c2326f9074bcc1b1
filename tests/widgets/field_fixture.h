// The scratch machine with the screen open, and keys typed from a key script.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keyscript.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "support/golden.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The screen as it was when the nth key (counted from 1) was read, once snap_at_key(n) asked.
struct KeySnapshot {
    static inline int wanted = 0;
    static inline int seen = 0;
    static inline std::string screen;
    static void on_key() {
        if (++seen == wanted) screen = golden_screen();
    }
    // Whether the key came: a snapshot never taken is a test fault, not an empty screen.
    static const std::string& taken() {
        EXPECT_EQ(seen >= wanted, true) << "only " << seen << " keys of " << wanted << " came";
        return screen;
    }
};

class FieldTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        screen_open(0);
    }
    void TearDown() override {
        kbd_set_clock_hooks({});
        kbd_host_clear();
        MachineTest::TearDown();
    }
    // Types the keys of a key script (the TVFC_KEYS notation) into the BIOS buffer. When they are
    // used up while a widget still waits, the test fails (MachineTest).
    static void keys(const char* script) {
        std::vector<ScriptItem> items;
        std::string error;
        ASSERT_TRUE(key_script_parse(script, items, &error)) << error;
        for (const ScriptItem& it : items)
            if (it.kind == ScriptItem::KEY) kbd_host_push(it.key);
    }
    // Keeps the screen as it is when the nth key from now is read (KeySnapshot::screen).
    static void snap_at_key(int n) {
        KeySnapshot::wanted = n;
        KeySnapshot::seen = 0;
        KeySnapshot::screen.clear();
        kbd_set_clock_hooks({KeySnapshot::on_key, nullptr, nullptr});
    }
    // The characters shown on a screen row from `col`, `count` cells.
    static std::string row_text(int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += static_cast<char>(screen_cell(row, col + i) & 0xFF);
        return s;
    }
    static uint8_t attr_at(int row, int col) {
        return static_cast<uint8_t>(screen_cell(row, col) >> 8);
    }
    static uint16_t screen_cell(int row, int col) {
        uint8_t c[2];
        vid_read_cells(static_cast<int16_t>(row), static_cast<int16_t>(col), c, 1);
        return static_cast<uint16_t>(c[0] | (c[1] << 8));
    }
};
