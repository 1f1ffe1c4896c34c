// The folders the program keeps its files in, found from HOME as the system's bytes and placed as
// the desktop's user-dirs.dirs places them.
#include "catalog/Catalog.h"
#include "model/Folders.h"
#include "model/GivenPath.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace zuno::brenola;

TEST (HomeFolders, TheDataAndMusicFoldersAreTheSystemsBytesAndFollowTheUsersDirectories)
{
    const test::ProductHome temporary { test::ProductHome::Start::empty };
    const auto base = bytesOf (temporary.home());
    struct Case
    {
        const char* name;
        std::string home;              // below the temporary home: made, and HOME set to it
        std::string userDirs;          // ~/.config/user-dirs.dirs; empty: none
        std::vector<std::string> made; // folders made in the home folder
        std::string music;             // where the music folder is then, in the home folder
        std::string config;            // and the application data folder
    };
    const Case cases[] {
        { "no user-dirs.dirs", "h1", "", {}, "Music", ".config" },
        { "a music folder of the user's, and the data folder where the framework puts it",
          "h2",
          "# the desktop's folders\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n  XDG_CONFIG_HOME='$HOME/conf'\n",
          { "Tunes", "conf" },
          "Tunes",
          "conf" },
        { "a music folder that is not there", "h3", "XDG_MUSIC_DIR=\"$HOME/Gone\"\n", {}, "Music", ".config" },
        { "keys that only begin as the folders' keys do",
          "h4",
          "XDG_CONFIG_HOMEX=\"$HOME/pref\"\nXDG_MUSIC_DIRS=\"$HOME/pref\"\nXDG_MUSIC_DIR_OLD=\"$HOME/pref\"\n",
          { "pref" },
          "Music",
          ".config" },
        { "the whole key, after one that only begins as it does",
          "h5",
          "XDG_MUSIC_DIRX=\"$HOME/pref\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_CONFIG_HOME_2='$HOME/pref'\n",
          { "pref", "Tunes" },
          "Tunes",
          ".config" },
        { "Latin-1 in the home folder and in the music folder",
          "r\xe9/x",
          "XDG_MUSIC_DIR=\"$HOME/M\xfasica\"\n",
          { "M\xfasica" },
          "M\xfasica",
          ".config" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = base + "/" + c.home;
        ASSERT_EQ (std::system (("mkdir -p '" + home + "/.config'").c_str()), 0);
        if (! c.userDirs.empty())
            std::ofstream (home + "/.config/user-dirs.dirs") << c.userDirs;
        for (const auto& folder : c.made)
        {
            ASSERT_EQ (std::system (("mkdir -p '" + home + "/" + folder + "'").c_str()), 0);
        }
        setenv ("HOME", home.c_str(), 1);

        EXPECT_EQ (bytesOf (dataFolder()), home + "/" + c.config + "/Hylex/ZUNO BRENOLA");
        EXPECT_EQ (bytesOf (Catalog::knownListFile()), home + "/" + c.config + "/Hylex/ZUNO BRENOLA/plugins.xml");
        EXPECT_EQ (bytesOf (rigsFolder()), home + "/" + c.music + "/Hylex/ZUNO BRENOLA/Rigs");
        EXPECT_EQ (bytesOf (takesFolder()), home + "/" + c.music + "/Hylex/ZUNO BRENOLA/Takes");
    }
}
