// The update check against a server of the test's own on 127.0.0.1 (bounded
// in connections and time): what each answer makes the user see, that an
// automatic check speaks only of a newer release, that closing the editor
// ends a check at once, that the plug-in starts none; and the reader of the
// answer on a table of hostile documents.

#include "EditorTestSupport.h"
#include "StandaloneProgram.h"

#include "editor/shell/UpdateDocument.h"
#include "editor/shell/VersionCheck.h"

#include <atomic>
#include <thread>

namespace
{

using Check = vost::VersionCheckThread;
using Kind = Check::Notice::Kind;

// Serves one kind of answer to at most maxConnections requests, for at most
// lifetimeMs, on 127.0.0.1 and a free port.
class LocalServer
{
public:
    enum class Behaviour
    {
        answer,    // the body at once
        trickle,   // headers, then one byte of the body every 200 ms
        silent,    // reads the request and says nothing
        redirect,  // "302 Found" to the body, an address
        moved      // "301 Moved Permanently" to the body
    };

    // Everything serve() reads is set before the worker starts, and the port is known when the
    // constructor returns, so address() can be used straight away. Check ready first: it is false
    // when the listener could not be opened.
    LocalServer (Behaviour behaviourToUse, std::string bodyToServe, int maxConnections = 2, int lifetimeMs = 10000)
        : behaviour (behaviourToUse), body (std::move (bodyToServe))
    {
        // Port 0 lets the system pick a free port, and getBoundPort() then tells which one it was.
        ready = listener.createListener (0, "127.0.0.1");
        port = listener.getBoundPort();
        worker = std::thread ([this, maxConnections, lifetimeMs] { serve (maxConnections, lifetimeMs); });
    }

    // The order matters: the flag ends the trickle and hold loops, closing the listener ends a
    // wait for the next connection, which has no time limit of its own, and only then can the join
    // return. The join must come before the members go, as the worker uses them to its end.
    ~LocalServer()
    {
        stopping = true;
        listener.close();
        worker.join();
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (port) + "/version.json"; }

    bool ready = false;
    int port = 0;
    // Counted on the worker and read on the test thread, hence atomic.
    std::atomic<int> requests { 0 };

private:
    void serve (int maxConnections, int lifetimeMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (lifetimeMs);
        for (int i = 0; i < maxConnections && ! stopping; ++i)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                return;
            // Counted on connection, before the request is read. A test that waits for this number
            // knows that the check has connected, not yet that its request has arrived.
            ++requests;
            readRequest (*client);
            // Content-Length gives the full body size even when the body is trickled, so the
            // client knows that more is to come after the first bytes.
            const auto headers = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                 + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n";
            // For the two redirects the body is not sent as content: it becomes the Location
            // header, either a full address or a path on this server.
            if (behaviour == Behaviour::redirect || behaviour == Behaviour::moved)
            {
                const auto status = behaviour == Behaviour::moved ? "301 Moved Permanently" : "302 Found";
                const auto answer = "HTTP/1.1 " + std::string (status) + "\r\nLocation: " + body
                                    + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                client->write (answer.data(), static_cast<int> (answer.size()));
            }
            else if (behaviour == Behaviour::answer)
            {
                const auto all = headers + body;
                client->write (all.data(), static_cast<int> (all.size()));
            }
            else if (behaviour == Behaviour::trickle)
            {
                client->write (headers.data(), static_cast<int> (headers.size()));
                // One byte every 200 ms makes a 20-byte document last about four seconds, well
                // past the 1500 ms that quick() allows a whole check.
                for (size_t b = 0; b < body.size() && ! stopping && juce::Time::getMillisecondCounter() < end; ++b)
                {
                    client->write (body.data() + b, 1);
                    juce::Thread::sleep (200);
                }
            }
            // Leaving this round of the loop destroys the client socket and closes the connection,
            // which the check would notice. The trickling and silent servers hold it open until
            // the client leaves, the test stops the server or the lifetime is over.
            const bool holdsOn = behaviour == Behaviour::trickle || behaviour == Behaviour::silent;
            while (holdsOn && ! stopping && juce::Time::getMillisecondCounter() < end && client->isConnected())
                juce::Thread::sleep (20);
        }
    }

    // Reads up to the blank line that ends the request's headers, one byte at a time so as to take
    // nothing beyond it. It gives up after 8192 bytes, after a second without data or when the
    // client closes, so a broken request cannot hold the worker.
    static void readRequest (juce::StreamingSocket& client)
    {
        std::string request;
        char c = 0;
        while (request.size() < 8192 && client.waitUntilReady (true, 1000) == 1 && client.read (&c, 1, false) == 1)
        {
            request += c;
            if (request.size() >= 4 && request.compare (request.size() - 4, 4, "\r\n\r\n") == 0)
                return;
        }
    }

    juce::StreamingSocket listener;
    const Behaviour behaviour;
    const std::string body;
    std::atomic<bool> stopping { false };
    std::thread worker;
};

class UpdateCheck : public vost::test::ProcessorFixture
{
protected:
    std::vector<Check::Notice> notices;

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // The presenter is shared by all checks. Replacing it collects the notices in a list; as
        // it captures this fixture, it must not outlive the test.
        Check::presenter() = [this] (const Check::Notice& notice) { notices.push_back (notice); };
    }

    // The check is stopped first, so that nothing new is posted. Notices already queued are then
    // delivered while the presenter and the list still exist, and only after that is the presenter
    // taken away.
    void TearDown() override
    {
        Check::stopCheck();
        vost::test::dispatchPending();
        Check::presenter() = nullptr;
        ProcessorFixture::TearDown();
    }

    // Short limits for checks that run to their end: an automatic one waits 100 ms before it asks,
    // and 1.5 seconds bound the total. The tests that stop a check midway set long times of their
    // own instead.
    static Check::Timing quick()
    {
        Check::Timing timing;
        timing.automaticDelayMs = 100;
        timing.connectionTimeoutMs = 1000;
        timing.totalTimeMs = 1500;
        return timing;
    }

    // Runs one check to its end and collects what it posted.
    void run (bool manual, const juce::String& address)
    {
        Check check (manual, address, quick());
        check.startThread();
        // The messages are pumped while waiting, since this thread also acts as the message
        // thread. A failed ASSERT here leaves only run(), not the test that called it.
        ASSERT_TRUE (vost::test::pumpUntil ([&] { return ! check.isThreadRunning(); }, 8000));
        // The thread may have posted its notice just before it ended, so the queue is emptied once
        // more before the caller looks at the list.
        vost::test::dispatchPending();
    }
};

TEST_F (UpdateCheck, WhatEachAnswerShows)
{
    struct Case
    {
        const char* body;
        bool manual;
        // In rows that expect 0 notices, the kind and version after it are fillers and are not
        // compared.
        int expectedNotices;
        Kind kind;
        const char* version;
    };
    const Case cases[] {
        { R"({"version": "1.2.3"})", true, 1, Kind::updateAvailable, "1.2.3" },
        { R"({"version": "1.2.3"})", false, 1, Kind::updateAvailable, "1.2.3" },
        { R"({"version": " 1.1.10 "})", false, 1, Kind::updateAvailable, " 1.1.10 " },   // shown as received
        { R"({"version": "1.2", "notes": "x"})", true, 1, Kind::updateAvailable, "1.2" },
        { R"({"version": 2})", true, 1, Kind::updateAvailable, "2" },
        // The leading digits of the first three pieces count.
        { R"({"version": "1.2.0-beta"})", false, 1, Kind::updateAvailable, "1.2.0-beta" },
        { R"({"version": "1.2.0.1"})", false, 1, Kind::updateAvailable, "1.2.0.1" },
        { R"({"version": "1.1.5rc1"})", false, 1, Kind::updateAvailable, "1.1.5rc1" },
        { R"({"version": "1.1.4.9"})", true, 1, Kind::upToDate, "" },
        { R"({"version": "1.1.4"})", true, 1, Kind::upToDate, "" },
        { R"({"version": "1.0.9"})", true, 1, Kind::upToDate, "" },
        { R"({"version": "1.1.4"})", false, 0, Kind::upToDate, "" },
        { R"({"version": "soon"})", true, 1, Kind::upToDate, "" },   // 0.0.0
        { R"({"version": "soon"})", false, 0, Kind::upToDate, "" },
        { R"({"version": ""})", true, 0, Kind::upToDate, "" },
        { "<html>junk</html>", true, 0, Kind::upToDate, "" },
        { R"(["version", "9.9.9"])", true, 0, Kind::upToDate, "" },
    };
    for (const auto& c : cases)
    {
        notices.clear();
        LocalServer server (LocalServer::Behaviour::answer, c.body);
        ASSERT_TRUE (server.ready);
        run (c.manual, server.address());
        // Exactly one request, for junk answers too: the check does not ask again.
        EXPECT_EQ (server.requests.load(), 1) << c.body;
        // Must be an ASSERT, because notices[0] is read below.
        ASSERT_EQ (static_cast<int> (notices.size()), c.expectedNotices) << c.body << (c.manual ? " manual" : " automatic");
        if (c.expectedNotices == 1)
        {
            EXPECT_EQ (notices[0].kind, c.kind) << c.body;
            EXPECT_EQ (notices[0].version, c.version) << c.body;
        }
    }
}

TEST_F (UpdateCheck, TheNoticesTexts)
{
    const Check::Notice available { Kind::updateAvailable, "1.2.3" };
    EXPECT_EQ (Check::noticeTitle (available), "Update Available");
    EXPECT_EQ (Check::noticeMessage (available),
               "Tevarind Vessik 1.2.3 is available.\n\nClick below to download the latest installer.");
    const Check::Notice upToDate { Kind::upToDate, {} };
    EXPECT_EQ (Check::noticeTitle (upToDate), "Check for Updates");
    // The number here is the running version: a notice of this kind carries none itself.
    EXPECT_EQ (Check::noticeMessage (upToDate), "Tevarind Vessik 1.1.4 is up to date.");
    EXPECT_TRUE (Check::noticeMessage ({ Kind::unreachable, {} }).startsWith ("Could not reach the update server."));
}

TEST_F (UpdateCheck, AnOversizedOrSlowAnswerSaysNothing)
{
    // The version is newer and stands before the padding, so a reader that ignored the size would
    // announce it. Only the 5 KiB of padding, past the 4 KiB limit, keeps the check quiet.
    std::string large = R"({"version": "9.0.0", "padding": ")" + std::string (5 * 1024, 'x') + "\"}";
    {
        LocalServer server (LocalServer::Behaviour::answer, large);
        run (true, server.address());
    }
    {
        LocalServer server (LocalServer::Behaviour::trickle, R"({"version": "9.0.0"})");
        const auto start = juce::Time::getMillisecondCounter();
        run (true, server.address());
        // The bound lies well above the 1.5 seconds of the total limit, to leave room for a slow
        // machine, and just at the time the whole trickled body would need.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u);
    }
    EXPECT_TRUE (notices.empty());
}

TEST_F (UpdateCheck, NoServerIsUnreachableForAManualCheckOnly)
{
    int closedPort = 0;
    {
        // The probe only borrows a free port to learn its number. It is gone at the end of the
        // block, so the checks below find nobody listening there.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        closedPort = probe.getBoundPort();
    }
    const auto address = "http://127.0.0.1:" + juce::String (closedPort) + "/version.json";
    run (false, address);
    EXPECT_TRUE (notices.empty());
    run (true, address);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].kind, Kind::unreachable);
}

TEST_F (UpdateCheck, AnAnswerBehindARedirectIsFound)
{
    // Both status codes and both kinds of check are covered in two rounds: an automatic check with
    // 302 and a manual one with 301.
    for (const auto& [manual, status] : { std::pair { false, LocalServer::Behaviour::redirect },
                                         std::pair { true, LocalServer::Behaviour::moved } })
    {
        notices.clear();
        // The target is built first, as its address is what the redirecting server hands out.
        LocalServer target (LocalServer::Behaviour::answer, R"({"version": "1.2.0"})");
        LocalServer moved (status, target.address().toStdString());
        run (manual, moved.address());
        EXPECT_EQ (moved.requests.load(), 1);
        EXPECT_EQ (target.requests.load(), 1);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].kind, Kind::updateAvailable);
        EXPECT_EQ (notices[0].version, "1.2.0");
    }
    // A server that sends the check back to itself for ever: not reached.
    notices.clear();
    // The relative path leads back to the same server, which takes up to ten connections. At least
    // two requests prove that the redirect was followed; the exact number at which the check gives
    // up is left open.
    LocalServer loop (LocalServer::Behaviour::redirect, "/version.json", 10);
    run (true, loop.address());
    EXPECT_GE (loop.requests.load(), 2);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].kind, Kind::unreachable);
}

TEST_F (UpdateCheck, OnlyHttpsOrThisMachineIsAsked)
{
    for (const auto* address : { "https://updates.example/version.json", "https://127.0.0.1/v" })
        EXPECT_TRUE (Check::isAllowedAddress (juce::URL (address))) << address;
    // Plain http passes only for the literal 127.0.0.1. The name "localhost" is refused, and so is
    // a host that merely begins with those digits, which a comparison of prefixes would let
    // through.
    for (const auto* address : { "http://updates.example/version.json", "http://localhost:8080/v", "ftp://127.0.0.1/v",
                                 "file:///etc/passwd", "http://127.0.0.1.example/v", "" })
        EXPECT_FALSE (Check::isAllowedAddress (juce::URL (address))) << address;

    // A refused address is never fetched.
    LocalServer server (LocalServer::Behaviour::answer, R"({"version": "9.0.0"})");
    // A server does listen on this port, so zero requests show that the address was turned down
    // before any connection. The manual check still tells the user, as unreachable.
    run (true, "http://localhost:" + juce::String (server.port) + "/version.json");
    EXPECT_EQ (server.requests.load(), 0);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].kind, Kind::unreachable);
}

TEST_F (UpdateCheck, ClosingTheEditorMidRequestEndsTheCheckAtOnce)
{
    LocalServer server (LocalServer::Behaviour::silent, "", 1, 8000);
    Check::Timing slow;
    // Both limits are far above the two seconds allowed below, so a fast end can only come from
    // the stop itself and not from a timeout.
    slow.connectionTimeoutMs = 8000;
    slow.totalTimeMs = 8000;
    auto check = std::make_unique<Check> (true, server.address(), slow);
    check->startThread();
    ASSERT_TRUE (vost::test::pumpUntil ([&] { return server.requests.load() == 1; }, 3000));
    // Gives the check time to send its request and settle into waiting for the answer, which is
    // the state to be interrupted.
    vost::test::pumpFor (200);
    const auto start = juce::Time::getMillisecondCounter();
    check.reset();   // what stopCheck does
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    // A check that was stopped must not leave a notice behind in the queue either.
    vost::test::dispatchPending();
    EXPECT_TRUE (notices.empty());
}

TEST_F (UpdateCheck, AnAutomaticCheckStoppedInItsWaitAsksNothing)
{
    LocalServer server (LocalServer::Behaviour::answer, R"({"version": "9.0.0"})");
    Check::Timing timing;
    // A wait of ten seconds against the half second allowed below: the check must wake from its
    // delay when it is deleted, not sleep it out.
    timing.automaticDelayMs = 10000;
    auto check = std::make_unique<Check> (false, server.address(), timing);
    check->startThread();
    vost::test::pumpFor (100);
    const auto start = juce::Time::getMillisecondCounter();
    check.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
    EXPECT_EQ (server.requests.load(), 0);
}

TEST_F (UpdateCheck, ThePluginStartsNoCheckAndTheProgramOne)
{
    Check::startAutomaticCheck();
    EXPECT_EQ (Check::getInstance(), nullptr);
    {
        // For the length of this block the process counts as the standalone program; the same call
        // just above, outside it, created no check.
        vost::test::ScopedStandaloneProgram program;
        Check::startAutomaticCheck();
        ASSERT_NE (Check::getInstance(), nullptr);
        EXPECT_FALSE (Check::getInstance()->manual);
        // A manual request while a check runs (here still waiting) is ignored.
        auto* automatic = Check::getInstance();
        Check::startManualCheck();
        EXPECT_EQ (Check::getInstance(), automatic);
        // Stopped inside the block, while the program is still in place; the instance must be gone
        // when the call returns.
        Check::stopCheck();
        EXPECT_EQ (Check::getInstance(), nullptr);
    }
}

//==============================================================================
TEST (UpdateDocument, VersionsAndTheirOrder)
{
    using vost::updateDocument::isNewer;
    using vost::updateDocument::parse;
    // Missing pieces count as 0, so "1.2" and "1.2.0" are the same version.
    EXPECT_EQ (parse ("1.2"), (std::array<int, 3> { 1, 2, 0 }));
    EXPECT_EQ (parse (" 2 "), (std::array<int, 3> { 2, 0, 0 }));
    EXPECT_EQ (parse ("abc"), (std::array<int, 3> { 0, 0, 0 }));
    // The pieces are compared as numbers: 10 is above 4, although "1.1.10" sorts before "1.1.4" as
    // text.
    EXPECT_TRUE (isNewer ("1.1.10", "1.1.4"));
    EXPECT_TRUE (isNewer ("1.2", "1.1.4"));
    EXPECT_TRUE (isNewer ("2", "1.1.4"));
    EXPECT_FALSE (isNewer ("1.1.4", "1.1.4"));
    EXPECT_FALSE (isNewer ("1.0.9", "1.1.4"));
    EXPECT_FALSE (isNewer ("abc", "1.1.4"));
}

TEST (UpdateDocument, HostileAnswersGiveNothing)
{
    // The reader gets a pointer and a length, so a text may hold a NUL and its length still counts
    // in full.
    const auto versionOf = [] (const std::string& text) {
        return vost::updateDocument::versionOf (text.data(), text.size());
    };
    EXPECT_EQ (versionOf (R"({"version":"1.2.3"})"), "1.2.3");
    EXPECT_EQ (versionOf (R"({"a":{"b":[1,2]},"version":"1.2"})"), "1.2");

    // A reader that calls itself for each bracket could run out of stack on 100000 levels.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    // Well-formed and with a good version, but 21 levels deep counting the outer object, so the
    // depth alone rejects it. The document accepted above has three levels.
    const std::string deepInside = R"({"version":"1.2","x":)" + std::string (20, '[') + std::string (20, ']') + "}";
    const std::string big = R"({"version":"1.2","p":")" + std::string (5000, 'x') + "\"}";
    // Many rows hold a readable "1.2" next to the one thing that is wrong, so a reader that
    // stopped at the version would fail them. The NUL row gives its length, 19, because a plain
    // literal would be cut at the NUL: 17 characters of document, the NUL and a space.
    const std::pair<const char*, std::string> hostile[] {
        { "empty", "" },
        { "not JSON", "<html>hello</html>" },
        { "deep nesting", deep },
        { "nesting past the limit", deepInside },
        { "over 4 KiB", big },
        { "invalid UTF-8", std::string ("{\"version\":\"1.2\xff\"}") },
        { "UTF-8 lead byte at the end", std::string ("{\"version\":\"1.2\"}\xe2") },
        { "NUL inside", std::string ("{\"version\":\"1.2\"}\0 ", 19) },
        { "unbalanced", R"({"version":"1.2")" },
        { "stray closer", R"({"version":"1.2"}])" },
        { "array", R"(["1.2"])" },
        { "version as object", R"({"version":{"v":"1.2"}})" },
        { "version as list", R"({"version":[1,2]})" },
        { "no version", R"({"name":"1.2"})" },
    };
    for (const auto& [name, text] : hostile)
    {
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (versionOf (text), juce::String()) << name;
        // Rejecting must be quick as well, above all for the 200000 brackets.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u) << name;
    }
    // Brackets inside strings do not count as nesting.
    EXPECT_EQ (versionOf (R"({"v":"[[[[[[[[[[[[","version":"3.0"})"), "3.0");
    // Counted as nesting, these closers would bring the depth below zero. The "x" comes back as it
    // stands: versionOf() does not judge whether the text is a number.
    EXPECT_EQ (versionOf (R"({"v":"]]]]","version":"x"})"), "x");
}

TEST (UpdateDocument, AnyVersionTextIsReadByTheLeadingDigitsOfItsFirstThreePieces)
{
    using vost::updateDocument::parse;
    using Numbers = std::array<int, 3>;
    // A piece that does not start with a digit is 0 and the next ones still count: "-1.2" gives 0,
    // 2, 0 and "1..2" gives 1, 0, 2. Nine digits always fit an int, which ten need not.
    const std::pair<const char*, Numbers> versions[] {
        { "1.2.0-beta", { 1, 2, 0 } },   { "1.2.0.1", { 1, 2, 0 } },     { "1.1.5rc1", { 1, 1, 5 } },
        { "1.2.3.4", { 1, 2, 3 } },      { "1..2", { 1, 0, 2 } },        { "1.2b", { 1, 2, 0 } },
        { "soon", { 0, 0, 0 } },         { "-1.2", { 0, 2, 0 } },        { "v2.0", { 0, 0, 0 } },
        { "12345678901", { 123456789, 0, 0 } },   // nine digits at most
    };
    for (const auto& [text, numbers] : versions)
    {
        EXPECT_EQ (parse (text), numbers) << text;
        const std::string document = std::string (R"({"version":")") + text + "\"}";
        // Reading the document and parsing the version are separate steps: the text comes out
        // unchanged, even where parse() makes zeros of it.
        EXPECT_EQ (vost::updateDocument::versionOf (document.data(), document.size()), text);
    }
}

} // namespace
