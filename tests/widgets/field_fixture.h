// The scratch machine with the screen open, and keys typed from a key script.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "screen/kbd.h"
#include "screen/screen.h"
#include "support/machine_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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
