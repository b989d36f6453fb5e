// The base of the tests of making items: a private page store for the page
// data an edit stores, the alerts shown, the dialogs opened, and a keypad
// voice to give new rests.
#ifndef TALLOWMERE_TESTS_SUPPORT_EDITOR_CREATEFIXTURE_H
#define TALLOWMERE_TESTS_SUPPORT_EDITOR_CREATEFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/ItemDialogs.h"
#include "host/Alert.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"

namespace createtest {

// Read by the keypadVoice hook at each call, so a test can change the voice at any point after
// SetUp.
inline int g_voice = 0;

// Sets process-wide editor state around each test: SetUp points the store path at a scratch folder
// and installs the hooks, and TearDown takes them out again before dir, a member, is deleted.
class Creating : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
    const std::u16string work = testsupport::ProgramPath(dir.Path("store"));
    // The copy below brings no null of its own; zeroing the buffer first terminates the path,
    // provided it is shorter than the buffer.
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    // The observer captures this, so TearDown has to clear it before the fixture goes away.
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts.push_back(r.text); });
    EditedFlagCalls().clear();
    ItemDialogCalls().clear();
    g_voice = 0;
    g_EditorWindows.keypadVoice = [] { return g_voice; };
    cuttingBlockEmpty = true;
    placeobject = g_PastingObject = g_QuickEdit = false;
    InstallEditorUndoHooks();
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    g_EditorWindows = EditorWindowHooks{};
    g_UndoHooks = UndoHooks{};
    placeobject = g_PastingObject = g_QuickEdit = false;
    cuttingBlockEmpty = true;
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
  }
  // The streams of slots 0-4 as hex.
  static std::vector<std::string> Streams() {
    std::vector<std::string> s;
    for (int k = 0; k < 5; ++k) s.push_back(testsupport::EditorFixture::StreamHex(k));
    return s;
  }
  static std::vector<uint8_t> Slice(const uint8_t* p, int n) { return {p, p + n}; }
  // A copy, so a test can still compare it after later edits change editBlock.
  static std::vector<uint8_t> Block() { return Slice(editBlock, EditBlockLength()); }
  // Copies drawn item n, measured by the score version in force; empty when n names no drawn item.
  static std::vector<uint8_t> At(int n) {
    const uint8_t* p = testsupport::EditorFixture::Item(n);
    return p ? Slice(p, ItemLengthV(p, CurrentScoreVersion.load())) : std::vector<uint8_t>{};
  }
  testsupport::TempFolder dir;
  std::vector<std::string> alerts;
};

}  // namespace createtest

#endif
