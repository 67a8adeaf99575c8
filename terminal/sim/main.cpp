// dasim: the host simulator command. Loads the built plug-in through its exported factory and plays the
// terminal for one order from the command line (the default order when none is given), a scenario of
// events, or tasks stored by an earlier run. The command line is read by CLI11; every problem with it is
// one line on stderr that names the option, and exit code 2, before anything is sent.
#include "MarketStore.h"
#include "disk/SimCrashPoints.h"
#include "disk/SimFiles.h"
#include "install/SimInstall.h"
#include "order/QuoteDay.h"
#include "order/QuoteWalk.h"
#include "order/Scenario.h"
#include "order/SimCalendar.h"
#include "output/SimChart.h"
#include "output/SimOutput.h"
#include "run/SimCompare.h"
#include "run/SimPanel.h"
#include "run/Simulator.h"
#include "store/StoreClaim.h"

#include "fw/Clock.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef DA_SIM_DEFAULT_PLUGIN
// Used when the build names no plug-in. A bare file name is not an absolute path, so DefaultPlugin
// returns it unchanged and the system's library search finds it.
#define DA_SIM_DEFAULT_PLUGIN "daTradeRule_Orvel_PartTimeAndVol.so"
#endif
#ifndef DA_SIM_VERSION
// Only the text that --version prints.
#define DA_SIM_VERSION "0"
#endif

namespace
{
// The figures of the default order are typed here by hand. The order itself is a CSimOrder left as
// constructed in main, so a changed default there needs this text changed with it.
const char kAbout[] =
    "Plays the trading terminal around the trade-rule plug-in. Without an order, a scenario or a store to\n"
    "resume it runs the default order: buy 10000 shares of 2330.TW in slices of 3000 every 30 seconds at a\n"
    "limit price of 1050.00. Order options change the default order.\n"
    "\n"
    "Words of the timeline: a slice is one order of the plan; a slicing is one cut of an order into slices,\n"
    "made at a quote (numbered per task, with the id the rule gives it); a batch is what one due check "
    "hands\n"
    "to the order sender (numbered per task); a send is one such hand-over, counted over the whole run.";

// The exit codes listed here restate what main returns through the kExit constants and
// SimCheckInstall; a new way to end the run needs a line here too.
const char kFooter[] =
    "Examples:\n"
    "  dasim                                      the default order\n"
    "  dasim --product 2317.TW --side sell --volume 5000 --slice 1000 --interval 20 --price 150.5\n"
    "  dasim --ticks 2 --quote 1050               each slice two ticks from the current price\n"
    "  dasim --scenario FILE --store st.json --until 40, later: dasim --resume st.json\n"
    "                                             goes on storing to st.json and its journal; scenarios\n"
    "                                             to start from are in the folder examples/\n"
    "  dasim --restart-after 45 --json            restart the terminal in the middle, JSON lines\n"
    "  dasim --chart plan.html                    draw the plan and what was sent\n"
    "  dasim --quotes-walk 7 --quotes-out day.csv a made-up day of quotes, kept in day.csv; later\n"
    "  dasim --quotes day.csv --interval 10       the same day with another interval\n"
    "  dasim --check-install C:\\Terminal --product 2330.TW\n"
    "                                             is the terminal's folder ready for the plug-in?\n"
    "\n"
    "Documents: how to run dasim, docs/SIMULATOR.md (README.md in the simulator's package); the\n"
    "scenario files, docs/SCENARIO.md; the market files, docs/MARKET.md; the --json events,\n"
    "docs/dasim-events.schema.json; installing the plug-in in a terminal, docs/INSTALL.md (INSTALL.md\n"
    "in the plug-in's package).\n"
    "\n"
    "Exit codes: 0 the run ended; 1 the plug-in or the system failed (a store or journal that cannot be\n"
    "written among them: what it says was sent is what the exchange may have, and --resume goes on); 2 the\n"
    "input was refused before the run (nothing was sent; a store another dasim holds, or one a new store\n"
    "would replace, among them); 3 an event could not be carried out during the run (the message names\n"
    "it and what was sent before); 130 SIGINT or SIGTERM ended the run after its current step (log, store\n"
    "and summary written).\n"
    "--check-install: 0 the folder is ready, 1 something is missing or wrong, 2 no folder to check.";

// One row makes both a command-line option and an order field. The same word is the option after
// its two dashes, the key in main's map and the field name given to SetOrderField, so a new row
// needs a name that SetOrderField knows.
struct COrderOption
{
    const char* pszName;
    // Only shown in the help as the kind of value; the value itself is checked by SetOrderField.
    const char* pszValue;
    const char* pszHelp;
};

// The sequence of the rows counts: main applies the given fields to the order in this sequence,
// whatever their place on the command line. With "--price 150.5 --product 2317.TW" the product is
// set first and the price after it.
const COrderOption kOrderOptions[] = {
    {"account", "ID", "the account"},
    {"product", "ID", "the product, e.g. 2330.TW (without --price: its current quote is the limit)"},
    {"product2", "ID", "the second product of kinds 3 and 6"},
    {"side", "buy|sell", "buy or sell"},
    {"side1", "buy|sell", "the first leg's side"},
    {"side2", "buy|sell", "the second leg's side"},
    {"kind", "N", "order kind (0 stock, 3 and 6 with a second product)"},
    {"tt", "N", "order classification"},
    {"type", "WORD", "cash, margin, short, daytrade or sell-first"},
    {"price-type", "WORD", "limit, limit-up, limit-down, close, market, ioc or range"},
    {"cond", "WORD", "ROD, IOC or FOK"},
    {"offset", "WORD", "open, close, auto, daytrade or none"},
    {"volume", "UNITS", "the order's volume in units (shares)"},
    {"slice", "UNITS", "the units of one slice"},
    {"interval", "SECONDS", "seconds between slices"},
    {"price", "P", "a limit price on the product's tick grid"},
    {"ticks", "N", "price each slice N ticks from the current price (chase) instead"},
    {"quote", "P", "the product's current price (default: its opening quote, or the limit)"},
    {"record", "TEXT", "the host's reference of the order"},
};

// Today when the market opens.
FwTime64 DefaultStart()
{
    // When the opening cannot be worked out for today's date, the run starts at the present moment
    // instead of failing.
    FwTime64 t = 0;
    return MomentOfDay(SimNow(), kSessionOpens, &t) ? t : SimNow();
}

// The plug-in beside dasim: the build tree's for the dasim of the build tree, the one installed beside it
// (bin/../lib) for an installed dasim, whether the build tree is still there or not. A default given by
// name is found by the system beside the program.
std::string DefaultPlugin()
{
    // Three cases follow: a default that cannot be placed beside the program, a dasim run from its
    // build folder, and an installed one.
    const std::filesystem::path built(DA_SIM_DEFAULT_PLUGIN);
    std::error_code error;
    if (!built.is_absolute() || SimProgramFolder().empty())
        return built.string();
#ifdef DA_SIM_BUILD_FOLDER
    // The overload with an error code does not throw when a folder is missing; it returns false.
    // An installed dasim whose build tree has been deleted therefore goes on to the path beside
    // itself.
    if (std::filesystem::equivalent(SimProgramFolder(), DA_SIM_BUILD_FOLDER, error))
        return built.string();
#endif
    // Only the file name of the built path is kept. A program in /opt/sim/bin with a plug-in built
    // as /work/out/rule.so gets /opt/sim/lib/rule.so; the ".." is folded in the text alone,
    // without looking at the disk.
    return (std::filesystem::path(SimProgramFolder()) / ".." / "lib" / built.filename())
        .lexically_normal()
        .string();
}

// A whole number option in the same words as the order's fields.
CLI::Validator WholeFrom(std::int64_t nMin, const char* pszName, std::int64_t nMax = INT_MAX)
{
    // CLI11 takes an empty string from a validator as acceptance and other text as the error. The
    // lambda runs later, during the parse, so it captures copies; pszName is copied as a pointer
    // only and must point to text that lives as long, as the literals passed here do.
    // WholeFrom(24, "dpi", 960) answers "10" with "dpi must be a whole number from 24 to 960, not
    // '10'".
    return CLI::Validator(
        [nMin, nMax, pszName](std::string& strValue)
        {
            // The number is thrown away: this only judges the text, and CLI11 converts it into the
            // option's variable afterwards.
            long long n = 0;
            return ParseWholeNumber(strValue, nMin, nMax, &n)
                       ? std::string()
                       : std::string(pszName) + " must be a whole number from " + std::to_string(nMin) +
                             " to " + std::to_string(nMax) + ", not '" + strValue + "'";
        },
        "");
}

// The last moment the terminal's dates hold (four-digit years) that this computer's C run-time converts (the
// Windows run-time's local times end with the year 3000), and its text; none when none converts.
std::optional<FwTime64> LastMoment(std::string* pText)
{
    // The years run from the latest to the earliest and the first that converts wins, so a new
    // candidate must keep the falling order. 2037 is the last full year that fits a signed 32-bit
    // count of seconds since 1970.
    for (const int nYear : {9999, 3000, 2037})
    {
        FwTime64 t = 0;
        if (FwMakeLocalTimeOf(nYear, 12, 31, 23, 59, 59, &t))
        {
            *pText = std::to_string(nYear) + "-12-31 23:59:59";
            return t;
        }
    }
    // The text is left untouched here, and main then skips its check of the clock's range.
    return std::nullopt;
}

// Returns the exit code so that a caller can report and leave main in one statement. Finish gets
// no place for an error of its own: the refusal is what the user has to see, and the code stays 2
// even if closing a writer fails.
int Refuse(CSimOutput& output, const std::string& strWhy)
{
    output.Error(strWhy, kExitBadInput);
    output.Finish(nullptr);
    return kExitBadInput;
}

// The day as CSV in strPath; false with "cannot write quotes file PATH: REASON".
bool WriteQuoteDay(const std::string& strPath, const std::string& strText, std::string* pError)
{
    // Binary mode keeps the line ends exactly as strText has them; text mode on Windows would
    // write each newline as two characters. An existing file is emptied by the opening.
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr)
    {
        // CheckWritableFile gets the first chance to explain why the path cannot be written. The
        // system's own reason is used only when that check finds nothing to object to.
        if (CheckWritableFile(strPath, "quotes file", pError))
            *pError = "cannot write quotes file " + strPath + ": " + std::strerror(errno);
        return false;
    }
    // The error number is saved at once because fclose may overwrite it. An empty text counts as
    // written: zero bytes asked for, zero written.
    const bool bWritten = std::fwrite(strText.data(), 1, strText.size(), pFile) == strText.size();
    const int nError = errno;
    // fclose stands first in the condition so that the file is closed after a short write too. Its
    // result matters as much as fwrite's, since buffered bytes may reach the disk, and fail there,
    // only at the close. The message takes the saved number for a failed write and the current one
    // for a failed close.
    if (std::fclose(pFile) != 0 || !bWritten)
    {
        *pError = "cannot write quotes file " + strPath + ": " + std::strerror(bWritten ? errno : nError);
        return false;
    }
    return true;
}
} // namespace

// The stages depend on their sequence. Options are declared and parsed; then come the commands
// that run no order (version, installation check, panel); then the files and combinations of
// options are checked; then the stores are locked and read; then the events and the clock are
// completed; and only then is the simulator built. Refusals that need no store come before the
// locks, so a mistyped option leaves the stores untouched.
int main(int argc, char** argv)
{
    // Before anything else: a SIGINT or SIGTERM from now on ends the run after its current step, with the
    // store holding every order placed so far and every order still to place.
    SimCatchInterrupts();
    CLI::App app(kAbout, "dasim");
    app.footer(kFooter);
    bool bVersion = false;
    app.add_flag("--version", bVersion,
                 "print dasim's version and that of the plug-in it would load, then exit");
    app.allow_extras(); // unknown options get a message of our own, below
    app.get_formatter()->column_width(34);

    CSimOptions options;
    // Set before the options are declared, so that --plugin replaces it and its absence leaves the
    // default.
    options.strPlugin = DefaultPlugin();
    bool bJson = false;
    std::string strScenario, strStart, strChart;
    std::int64_t nRestartAfter = 0, nUntil = 0;
    std::vector<std::string> markets;
    std::map<std::string, std::string> given; // order fields as written

    for (const COrderOption& option : kOrderOptions)
    {
        const std::string strName = option.pszName;
        // The lambda runs during the parse, after this loop has ended: it holds its own copy of
        // the name, and a reference to the map, which lives as long as main.
        CLI::Option* pOption = app.add_option_function<std::string>(
            "--" + strName, [&given, strName](const std::string& strValue) { given[strName] = strValue; },
            option.pszHelp);
        // The same definition of each field as the scenario files use, ranges included.
        pOption->check(CLI::Validator(
            [strName](std::string& strValue)
            {
                // Each value is tried on a fresh order that is then dropped, so a bad one is
                // refused during the parse with its option named. Rules that involve two fields
                // cannot show up here, because the scratch order has just the one.
                CSimOrder scratch;
                std::string strError;
                return SetOrderField(scratch, strName, strValue, &strError) ? std::string() : strError;
            },
            ""));
        pOption->type_name(option.pszValue)->group("Order");
    }

    app.add_option("--scenario", strScenario,
                   "a JSON timeline of orders, quotes, stop, start, cancel, reschedule, "
                   "restart and quit (docs/SCENARIO.md)")
        ->type_name("FILE")
        ->group("Run");
    // The option's pointer is kept because 0 is a valid second: nRestartAfter alone cannot tell
    // "--restart-after 0" from no option at all, but count() can. The same holds for --until.
    CLI::Option* pRestart =
        app.add_option("--restart-after", nRestartAfter,
                       "restart the terminal then: store, release, re-create from the strings")
            ->type_name("SECONDS")
            ->check(WholeFrom(0, "restart-after"))
            ->group("Run");
    CLI::Option* pUntil =
        app.add_option("--until", nUntil,
                       "close the terminal at this market second, after what is due then (counted from the "
                       "start of the first run of a resumed store)")
            ->type_name("SECONDS")
            ->check(WholeFrom(0, "until"))
            ->group("Run");
    app.add_option("--store", options.strStoreFile,
                   "keep the tasks, their strings and stops in FILE, written ahead of every batch, with the "
                   "exchange's journal in FILE.exchange; a new store's FILE must not exist (with --resume: "
                   "the store moves to FILE, and the resumed one is left as it was)")
        ->type_name("FILE")
        ->group("Run");
    CLI::Option* pNewStore =
        app.add_flag("--new-store", options.bReplaceStore,
                     "with --store FILE of a finished store: begin a new store in its place (an unfinished "
                     "one is never replaced)")
            ->group("Run");
    // The command line states the exception and the options hold the rule; the value is turned
    // round into bSync after the parse.
    bool bNoSync = false;
    app.add_flag("--no-fsync", bNoSync,
                 "do not sync the store and the journal to the disk (fast simulated runs on a machine "
                 "that will not lose power; a crash of dasim alone still loses nothing)")
        ->group("Run");
    app.add_option("--resume", options.strResumeFile,
                   "re-create the tasks stored in FILE first and go on with its events, its market clock "
                   "and its batch in flight (handed to the exchange when its journal lacks them), storing "
                   "to FILE and its journal")
        ->type_name("FILE")
        ->group("Run");
    app.add_flag("--assume-not-sent", options.bAssumeNotSent,
                 "with --resume of a store whose exchange journal is lost: hand its batch in flight on "
                 "(a slice the exchange had is then sent twice)")
        ->group("Run");
    CLI::Option* pStart =
        app.add_option("--start", strStart,
                       "the simulated clock's start 'YYYY-MM-DD HH:MM:SS' (default: today 09:00:00)")
            ->type_name("TIME")
            ->group("Run");
    CLI::Option* pRealTime = app.add_flag("--real-time", options.bRealTime,
                                          "run on the computer's clock instead of the simulated one")
                                 ->group("Run");
    // With --real-time the whole choice of a starting moment is skipped, so a --start beside it
    // would have no effect; the pair is refused instead. CLI11 applies the exclusion in both
    // directions.
    pStart->excludes(pRealTime);
    app.add_option("--max-time", options.nMaxTime,
                   "never run longer than this many seconds of market time (default: 7 days)")
        ->type_name("SECONDS")
        ->check(WholeFrom(1, "max-time"))
        ->group("Run");
    std::string strCompare;
    app.add_option("--compare", strCompare,
                   "run the same day again with other slices and intervals and show what each cost: "
                   "\"slice=1000/2000/3000,interval=10/30\" runs every slice with every interval (a key "
                   "left out keeps each order's own; at most 100 settings)")
        ->type_name("SETTINGS")
        ->group("Run");
    app.add_flag("--json", bJson, "the events as JSON lines (docs/dasim-events.schema.json)")
        ->group("Output");
    app.add_option("--chart", strChart, "draw each task's plan and sent lots in FILE (.html or .svg)")
        ->type_name("FILE")
        ->group("Output");
    app.add_option("--log", options.strLogFile, "the plug-in's log lines")
        ->type_name("FILE")
        ->group("Output");
    app.add_option("--plugin", options.strPlugin, "the plug-in library (default: the one built with dasim)")
        ->type_name("PATH")
        ->group("Output");
    app.add_option("--market", markets, "more market data: exchanges, tick tables, symbols (docs/MARKET.md)")
        ->type_name("FILE")
        ->group("Market");
    std::string strQuotes, strWalk, strQuotesOut;
    CLI::Option* pQuotes =
        app.add_option("--quotes", strQuotes,
                       "replay a day of quotes from a CSV file: time, product, price, optional volume "
                       "(docs/MARKET.md)")
            ->type_name("FILE")
            ->group("Market");
    // The validator parses into a walk that it drops, just to refuse a malformed seed or count
    // early. The text is kept and parsed again when the day is made, since the starting quotes are
    // known only once the events are.
    CLI::Option* pWalk =
        app.add_option(
               "--quotes-walk", strWalk,
               "make a day of quotes: a walk on the tick table of each product the run names, from its "
               "current quote to the session's close at 13:30:00, COUNT quotes each (default 10000)")
            ->type_name("SEED[:COUNT]")
            ->check(CLI::Validator(
                [](std::string& strValue)
                {
                    CQuoteWalk walk;
                    std::string strError;
                    return ParseQuoteWalk(strValue, &walk, &strError) ? std::string()
                                                                      : "quotes-walk " + strError;
                },
                ""))
            ->group("Market");
    CLI::Option* pQuotesOut =
        app.add_option("--quotes-out", strQuotesOut,
                       "write the day of --quotes or --quotes-walk to FILE as CSV that --quotes reads back, "
                       "then run")
            ->type_name("FILE")
            ->group("Market");
    bool bShowPanel = false;
    int nDpi = 96;
    CLI::Option* pShowPanel =
        app.add_flag("--show-panel", bShowPanel,
                     "show the rule's settings panel in a window until it is closed or the input ends "
                     "(Windows build; scripts/run-sim --windows --panel FILE.png saves a screenshot)")
            ->group("Settings panel");
    // The default of 96 lies inside the range, and the option is refused without --show-panel, the
    // one place where the value is used.
    app.add_option("--dpi", nDpi, "the screen resolution the host passes to the panel (default 96)")
        ->type_name("N")
        ->check(WholeFrom(24, "dpi", 960))
        ->needs(pShowPanel)
        ->group("Settings panel");

    CInstallCheckOptions check;
    CLI::Option* pCheckInstall =
        app.add_option("--check-install", check.strFolder,
                       "check a terminal's program FOLDER for what the plug-in needs and exit (Windows; "
                       "docs/INSTALL.md)")
            ->type_name("FOLDER")
            ->group("Installation");
    app.add_option("--rule-folder", check.strRuleFolder,
                   "with --check-install: the terminal keeps its trade rules in FOLDER, beside its program "
                   "folder; the plug-in's DLL is checked there")
        ->type_name("FOLDER")
        ->needs(pCheckInstall)
        ->group("Installation");
    // An empty group name makes CLI11 leave the option out of the help while still accepting it.
    app.add_option("--check-install-step", check.strStep)->group(""); // dasim's own, in its check's processes

    CSimOutput output;
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        // CLI11 derives its call for help from ParseError, so this handler has to stand before the
        // general one; otherwise --help would end as a refused command line with exit code 2.
        std::fputs(app.help().c_str(), stdout);
        return kExitOk;
    }
    catch (const CLI::ParseError& e)
    {
        // The stream asked for still ends with the problem.
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == "--json")
                output.AddWriter(MakeJsonWriter(stdout), true);
        return Refuse(output, std::string(e.what()) + " (see --help)");
    }
    // The parse has succeeded by now, so bJson is settled. The handler above cannot rely on it,
    // because the exception may come before the flag is stored, and therefore looks through argv
    // itself.
    if (bJson)
        output.AddWriter(MakeJsonWriter(stdout), true);
    else
        output.AddWriter(MakeTimelineWriter(stdout), false);
    options.bSync = !bNoSync;
    {
        // getenv gives a null pointer for an unset variable, which is turned into a string before
        // the call. A value that SimSetCrashPoint does not accept is refused like a bad option.
        const char* pszCrash = std::getenv("DASIM_CRASH_AT");
        std::string strError;
        if (!SimSetCrashPoint(pszCrash != nullptr ? pszCrash : "", &strError))
            return Refuse(output, strError);
    }
    // Because extras are allowed, the parse succeeds with unknown words left over, and they have
    // to be refused here before any command acts. Only the first is named.
    if (!app.remaining().empty())
    {
        const std::string strExtra = app.remaining().front();
        // rfind with position 0 tests whether the word begins with a dash: "--volum" is reported
        // as an unknown option, "2330.TW" as an unexpected argument.
        return Refuse(output, (strExtra.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") +
                                  strExtra + " (see --help)");
    }
    // Written with printf and not through the writers, so the answer is the same plain text with
    // --json. It loads nothing of the run: no market file, scenario or store is read.
    if (bVersion)
    {
        std::printf("dasim %s\nplug-in %s %s\n", DA_SIM_VERSION, options.strPlugin.c_str(),
                    SimPluginVersionText(options.strPlugin).c_str());
        return kExitOk;
    }
    if (!check.strFolder.empty())
    {
        // The product shares its option with the orders, so it is taken from the map of order
        // fields. Looking with count first avoids adding an empty entry.
        check.strProduct = given.count("product") != 0 ? given["product"] : std::string();
        return SimCheckInstall(check);
    }

    if (bShowPanel)
    {
        // The panel alone: no order runs beside it.
        for (const CLI::Option* pOption : app.get_options())
        {
            // This is a list of what may accompany the panel, so an option added later is refused
            // with it until it is named here. "--show-panel --volume 5000" ends with "leave out
            // --volume".
            const std::string strName = pOption->get_name();
            if (pOption->count() != 0 && strName != "--show-panel" && strName != "--dpi" &&
                strName != "--plugin" && strName != "--json" && strName != "--log")
                return Refuse(output,
                              "--show-panel shows the settings panel alone and runs no order: leave out " +
                                  strName);
        }
        const int nExit = ShowSettingsPanel(options.strPlugin, nDpi, output);
        output.Finish(nullptr);
        return nExit;
    }

    // Made before the run so that a chart file that cannot be used is refused while nothing has
    // been sent. The writer then belongs to the output, which finishes it with the others.
    if (!strChart.empty())
    {
        std::string strError;
        std::unique_ptr<ISimWriter> pChart = MakeChartWriter(strChart, &strError);
        if (pChart == nullptr)
            return Refuse(output, "--chart: " + strError);
        output.AddWriter(std::move(pChart), true);
    }

    // The files go into the one shared market store in the sequence given, before the scenario,
    // the stores and the quotes are read. The first that fails ends the command.
    for (const std::string& strMarket : markets)
    {
        std::string strError;
        if (!CMarketStore::Get().LoadFile(strMarket, &strError))
            return Refuse(output, "--market: " + strError);
    }

    // The command line's order: the fields in a fixed order, each read as the scenario files read it. It is
    // checked and priced with the scenario's and the store's orders, by PrepareOrder before the run.
    CSimOrder order;
    // The table is walked and not the map, because the map is sorted by name and would apply
    // "price" before "product".
    for (const COrderOption& option : kOrderOptions)
    {
        auto it = given.find(option.pszName);
        std::string strError;
        if (it != given.end() && !SetOrderField(order, it->first, it->second, &strError))
            return Refuse(output, "--" + it->first + ": " + strError);
    }
    // One order option is enough to make this true, and it is what adds the command line's order
    // to a scenario or a resumed store.
    const bool bOrderGiven = !given.empty();

    const bool bQuotes = pQuotes->count() != 0, bWalk = pWalk->count() != 0,
               bQuotesOut = pQuotesOut->count() != 0;
    if (bQuotes && bWalk)
        return Refuse(output,
                      "--quotes replays a recorded day and --quotes-walk makes one up: give one of them");
    if ((bQuotes || bWalk) && !options.strResumeFile.empty())
        return Refuse(output, std::string(bWalk ? "--quotes-walk" : "--quotes") +
                                  " does not go with --resume: the store keeps the quotes still to come with "
                                  "its other events, and a resume replays them from where it stopped (a "
                                  "second day would replay the quotes twice); give the day to a new run");
    if (bQuotesOut && !bQuotes && !bWalk)
        return Refuse(output,
                      "--quotes-out writes the day of --quotes or --quotes-walk: give one (see --help)");

    // The settings to compare: the command line's, else the scenario's.
    std::optional<CSimSweep> sweep;
    if (!strCompare.empty())
    {
        CSimSweep given;
        std::string strError;
        if (!ParseSweep(strCompare, &given, &strError))
            return Refuse(output, "--compare: " + strError);
        // Once set here, the scenario's own settings are ignored; the two are not merged.
        sweep = given;
    }
    // Kept as text and read only if neither --start nor a resumed store decides the clock.
    std::optional<std::string> strScenarioStart;
    if (!strScenario.empty())
    {
        CScenario scenario;
        std::string strError;
        if (!LoadScenario(strScenario, &scenario, &strError))
            return Refuse(output, strError);
        // This replaces the list, which is still empty at this point. The command line's order,
        // the restart, the quit and the day's quotes are added further down and would be lost if
        // they came earlier.
        options.events = scenario.events;
        strScenarioStart = scenario.strStart;
        if (!sweep)
            sweep = scenario.sweep;
    }
    // Asked before a store is locked or marked, so a refused comparison leaves the disk as it was.
    // The message names the place the settings came from: the option or the scenario file.
    if (sweep)
    {
        std::string strWhy;
        if (!CanCompare(options, &strWhy))
            return Refuse(output,
                          (strCompare.empty() ? strScenario + ": compare: " : "--compare: ") + strWhy);
    }
    // The store is this run's own before anything of it is read: its lock stays taken until the process
    // ends. A resume goes on storing to the store it resumes, unless --store moves it to a new place.
    CSimFileLock resumedLock, storeLock;
    // Both locks are declared outside the blocks below so that they last through the run and the
    // comparison.
    if (!options.strResumeFile.empty())
    {
        const std::string& strResume = options.strResumeFile;
        // Two spellings of one file, such as st.json and ./st.json, are brought to the same text
        // here, because the test for a new store below compares the texts. If the --store file
        // does not exist yet, the comparison reports an error and gives false, and the path counts
        // as a new place.
        std::error_code error;
        if (options.strStoreFile.empty() ||
            std::filesystem::equivalent(options.strStoreFile, strResume, error))
            options.strStoreFile = strResume;
        if (options.bReplaceStore)
            return Refuse(output,
                          "--new-store begins a new store: it does not go with --resume (see --help)");
        std::string strNote, strError;
        // The claim comes before the reading, so that no other dasim writes the store between the
        // two.
        if (!ClaimResumedStore(strResume, &resumedLock, &strNote, &strError))
            return Refuse(output, strError);
        if (!strNote.empty())
            output.Note(strNote);
        // Besides the tasks this can bring the moment the store was written, from which the clock
        // goes on below.
        if (!LoadStore(strResume, &options.resumed, &strError))
            return Refuse(output, "--resume: " + strError);
    }
    else if (options.bAssumeNotSent)
        return Refuse(output, "--assume-not-sent goes with --resume (see --help)");
    else if (pNewStore->count() != 0 && options.strStoreFile.empty())
        return Refuse(output, "--new-store goes with --store FILE (see --help)");
    // With --store a.json alone this is a new store; with --resume a.json alone both names are
    // equal and the block is skipped; with --resume a.json --store b.json the tasks move to
    // b.json.
    if (!options.strStoreFile.empty() && options.strStoreFile != options.strResumeFile)
    {
        // A new store, or the place a resumed one moves to.
        std::string strNote, strError;
        // The new place is claimed before the old store is marked as moved, so a refusal here
        // leaves the old one fit to be resumed. bReplaceStore goes in as the user's wish and its
        // address as a result, so the simulator sees the value as the claim leaves it.
        if (!ClaimNewStore(options.strStoreFile, !options.strResumeFile.empty(), options.bReplaceStore,
                           &storeLock, &options.bReplaceStore, &strNote, &strError))
            return Refuse(output, strError);
        if (!strNote.empty())
            output.Note(strNote);
        // The resumed store is never resumed again once its tasks go on elsewhere.
        if (!options.strResumeFile.empty() &&
            !MarkStoreMoved(options.strResumeFile, options.strStoreFile, options.bSync, &strError))
        {
            // The input was fine and writing the mark failed, so this ends with the code for a
            // failure of the system and not through Refuse.
            output.Error(strError, kExitFailure);
            output.Finish(nullptr);
            return kExitFailure;
        }
    }
    // Plain "dasim" gets the default order; "--scenario FILE" alone gets none; "--scenario FILE
    // --volume 5000" gets the command line's order ahead of the scenario's events.
    if (bOrderGiven || (strScenario.empty() && options.strResumeFile.empty()))
    {
        CSimEvent event;
        event.eKind = ESimEventKind::Order;
        event.order = order;
        options.events.insert(options.events.begin(), event);
    }
    if (pRestart->count() != 0)
    {
        CSimEvent event;
        event.eKind = ESimEventKind::Restart;
        event.nAt = nRestartAfter;
        options.events.push_back(event);
    }
    // Appended last so that the quit stands behind the other events in the list, the restart
    // included, as the option promises to close after what is due at that second.
    if (pUntil->count() != 0)
    {
        CSimEvent event;
        event.eKind = ESimEventKind::Quit;
        event.nAt = nUntil;
        options.events.push_back(event);
    }
    // On the computer's clock tStart stays unset, which is how later code tells that no simulated
    // start was chosen.
    if (!options.bRealTime)
    {
        // The clock starts at --start, else where a resumed store left it, else at the scenario's start,
        // else today at the market's opening.
        FwTime64 tStart = 0;
        std::string strWhy;
        if (!strStart.empty())
        {
            if (!ParseLocalTime(strStart, &tStart, &strWhy))
                return Refuse(output, "--start '" + strStart + "': " + strWhy +
                                          "; give a real date and time "
                                          "YYYY-MM-DD HH:MM:SS");
            // Records that the user chose this moment, since tStart alone looks the same when it
            // comes from a store, a scenario or the default.
            options.bStartGiven = true;
        }
        else if (options.resumed.tWritten)
            tStart = *options.resumed.tWritten;
        else if (strScenarioStart)
        {
            if (!ParseLocalTime(*strScenarioStart, &tStart, &strWhy))
                return Refuse(output, strScenario + ": start '" + *strScenarioStart + "': " + strWhy);
        }
        else
            tStart = DefaultStart();
        // The run stays within the dates the terminal writes.
        std::string strLast;
        const std::optional<FwTime64> tLast = LastMoment(&strLast);
        // The longest run is taken off the last moment, so the sum that might pass the limit is
        // never formed. With the default of 7 days and a limit of 9999-12-31 23:59:59, the latest
        // start accepted is 9999-12-24 23:59:59. Where no last moment is known, the check is left
        // out.
        if (tLast && tStart > *tLast - options.nMaxTime)
            return Refuse(output,
                          "the simulated clock would start at " +
                              CSimOutput::LocalText(tStart, "%Y-%m-%d %H:%M:%S") + " and may run " +
                              std::to_string(options.nMaxTime) + " s (--max-time), past " + strLast +
                              ", the last date the terminal writes here; give an earlier --start or a "
                              "smaller --max-time");
        options.tStart = tStart;
    }

    if (bQuotes || bWalk)
    {
        // The day's quotes come first among the events of their second: the market moves before the user
        // acts at that second.
        const FwTime64 tDay = options.tStart.value_or(SimNow());
        std::vector<CSimEvent> day;
        std::string strError;
        if (bQuotes)
        {
            if (!LoadQuoteDay(strQuotes, tDay, &day, &strError))
                return Refuse(output, "--quotes: " + strError);
        }
        else
        {
            CQuoteWalk walk;
            std::vector<CWalkStart> starts;
            // The chain stops at the first step that fails, leaving its reason in strError. The
            // walk starts from the products the events name, so the scenario's events and the
            // command line's order must already be in the list.
            if (!ParseQuoteWalk(strWalk, &walk, &strError) ||
                !FindWalkStarts(options.events, &starts, &strError) ||
                !WalkQuoteDay(walk, starts, tDay, &day, &strError))
                return Refuse(output, "--quotes-walk: " + strError);
        }
        // Written before the run, so the day can be replayed even if the run itself fails or is
        // interrupted.
        if (bQuotesOut && !WriteQuoteDay(strQuotesOut, QuoteDayText(day, tDay), &strError))
            return Refuse(output, "--quotes-out: " + strError);
        for (const CSimEvent& event : day)
            options.dayProducts.insert(event.strProduct);
        // The whole day goes in front of the list, ahead of the command line's order that was put
        // first earlier.
        options.events.insert(options.events.begin(), day.begin(), day.end());
    }

    // Every option has to be settled by this point; the comparison below works from the same ones.
    CSimulator simulator(options, output);
    int nExit = simulator.Run();
    // An interrupted run is no error, so it gets no message, but it also skips the comparison,
    // which needs a run that went to its end. The comparison's result replaces the exit code.
    if (nExit != kExitOk && nExit != kExitInterrupted)
        output.Error(simulator.GetError(), nExit);
    else if (nExit == kExitOk && sweep)
        nExit = CompareSettings(options, simulator, nExit, *sweep, output);
    std::string strError;
    // Finishing can fail on its own, for instance when the chart cannot be written. The output is
    // closed by then, so the reason goes straight to stderr. An earlier code is kept: an
    // interrupted run stays 130, while a run that had succeeded becomes 1.
    if (!output.Finish(&strError))
    {
        std::fprintf(stderr, "dasim: %s\n", strError.c_str());
        return nExit != kExitOk ? nExit : kExitFailure;
    }
    return nExit;
}
