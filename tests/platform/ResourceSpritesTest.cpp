/*
 * Checks that Resource_LoadSprites leaves WimpSprites empty when there is no file, and otherwise
 * fills it with a four-byte length, lowest byte first, followed by the file's bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Hourglass.h"
#include "platform/TempFolder.h"

namespace {

TEST(ResourceSprites, TheFileComesAfterItsLengthAndAMissingFileLoadsNothing) {
  const char* was = std::getenv("TALLOWMERE_RESOURCES");
  std::string saved = was ? was : "";
  TempFolder dir;
  setenv("TALLOWMERE_RESOURCES", dir.Path().c_str(), 1);
  WimpSprites.clear();
  Resource_LoadSprites();
  EXPECT_TRUE(WimpSprites.empty());
  // The length 5 is given because the text contains a zero byte.
  std::ofstream(dir.Path("Sprites"), std::ios::binary) << std::string("abc\0e", 5);
  Resource_LoadSprites();
  EXPECT_EQ(WimpSprites, (std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b', 'c', 0, 'e'}));
  if (was) setenv("TALLOWMERE_RESOURCES", saved.c_str(), 1);
  else unsetenv("TALLOWMERE_RESOURCES");
  WimpSprites.clear();
}

}  // namespace
