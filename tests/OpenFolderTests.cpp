// DOCS opens the "Documents" folder in the desktop's file manager. The opener
// must get the folder's path as one argument, whatever characters it holds:
// a stand-in xdg-open on PATH writes down what it was given.
#include "app/MainComponent.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace talvane::testing
{
namespace
{

#if !JUCE_WINDOWS && !JUCE_MAC
// Checks that openOnDesktop hands a real path to the desktop's opener and refuses a missing one,
// and that documentsFolderBeside finds the manual through links. SetUp puts a recording xdg-open
// first on PATH; each test then acts and reads the log that the script leaves. The opener runs
// detached, so tests that expect a log poll for it before they compare. PATH belongs to the whole
// process, so TearDown puts the saved value back before the scratch folder goes.
class OpenFolder : public ::testing::Test
{
protected:
    juce::TemporaryFile scratch;
    juce::File root = scratch.getFile();
    juce::File bin = root.getChildFile("bin");
    juce::File log = root.getChildFile("opened.txt");
    juce::String savedPath = juce::SystemStats::getEnvironmentVariable("PATH", {});

    void SetUp() override
    {
        ASSERT_TRUE(bin.createDirectory());
        const juce::File opener = bin.getChildFile("xdg-open");
        // The script writes its argument count, a bar and the first argument. The explicit "\n"
        // line ending matters: a carriage return after "#!/bin/sh" would become part of the
        // interpreter's name.
        ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" +
                                               log.getFullPathName() + "'\n",
                                           false, false, "\n"));
        ASSERT_EQ(::chmod(opener.getFullPathName().toRawUTF8(), 0755), 0);
        ::setenv("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv("PATH", savedPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }
};

TEST_F(OpenFolder, TheOpenerGetsThePathAsOneArgumentWhateverItsName)
{
    for (const char* name :
         {"Documents", "two words", "quote\" $(touch injected) `touch injected2`; touch injected3"})
    {
        // A log left from the previous name would end the wait below at once, with the wrong path
        // in it.
        log.deleteFile();
        const juce::File folder = root.getChildFile("install").getChildFile(name);
        ASSERT_TRUE(folder.createDirectory());
        EXPECT_TRUE(platform::openOnDesktop(folder)) << name;
        for (int i = 0; i < 500 && log.getSize() == 0; ++i)
            juce::Thread::sleep(10); // the opener runs in a detached grandchild
        // A path split at its space would give "2|" and only the part up to "two".
        EXPECT_EQ(log.loadFileAsString(), "1|" + folder.getFullPathName()) << name;
        // The touch commands use bare names, so a shell that ran them would leave the files in its
        // working directory.
        for (const char* injected : {"injected", "injected2", "injected3"})
            EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile(injected).exists());
    }
}

// An installed program starts through bin/talvane, a link to lib/talvane/talvane,
// whose manual lies beside the real program.
TEST_F(OpenFolder, TheManualIsFoundBesideTheRealProgram)
{
    const juce::File program = root.getChildFile("lib/talvane/talvane");
    ASSERT_TRUE(program.create());
    const juce::File link = root.getChildFile("bin/talvane"), second = root.getChildFile("talvane-link");
    ASSERT_TRUE(root.getChildFile("bin").createDirectory());
    // The relative target is resolved from the link's own folder, root/bin, so it leads to
    // root/lib/talvane/talvane. The second link points at the first, which makes two hops to
    // follow.
    ASSERT_EQ(::symlink("../lib/talvane/talvane", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink(link.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()), 0);
    const juce::File documents = root.getChildFile("lib/talvane/Documents");
    EXPECT_EQ(MainComponent::documentsFolderBeside(program), documents);
    EXPECT_EQ(MainComponent::documentsFolderBeside(link), documents);
    EXPECT_EQ(MainComponent::documentsFolderBeside(second), documents);
}

TEST_F(OpenFolder, APageIsOpenedAsWellAsAFolder)
{
    const juce::File page = root.getChildFile("Documents").getChildFile("index.html");
    ASSERT_TRUE(page.create());
    EXPECT_TRUE(platform::openOnDesktop(page));
    for (int i = 0; i < 500 && log.getSize() == 0; ++i)
        juce::Thread::sleep(10);
    EXPECT_EQ(log.loadFileAsString(), "1|" + page.getFullPathName());
}

TEST_F(OpenFolder, AMissingFolderIsNotOpened)
{
    EXPECT_FALSE(platform::openOnDesktop(root.getChildFile("no such folder")));
    EXPECT_FALSE(platform::openOnDesktop(juce::File()));
    // Gives an opener started by mistake time to write its log before the log is checked for.
    juce::Thread::sleep(50);
    EXPECT_FALSE(log.existsAsFile());
}
#endif

} // namespace
} // namespace talvane::testing
