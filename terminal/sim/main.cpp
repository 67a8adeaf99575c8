// dasim: the host simulator command. Loads the built plug-in through its exported factory and plays the
// terminal for one order from the command line (the default order when none is given), a scenario of
// events, or tasks stored by an earlier run.
#include "MarketStore.h"
#include "Scenario.h"
#include "SimOutput.h"
#include "Simulator.h"

#include "fw/Clock.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef DA_SIM_DEFAULT_PLUGIN
#define DA_SIM_DEFAULT_PLUGIN "daTradeRule_Orvel_PartTimeAndVol.so"
#endif

namespace
{
const char kUsage[] =
    "usage: dasim [options]\n"
    "Plays the trading terminal around the trade-rule plug-in. Without an order, a scenario or a store to\n"
    "resume it runs the default order: buy 10000 shares of 2330.TW in slices of 3000 every 30 seconds at a\n"
    "limit price of 1050.00. Order options change the default order.\n"
    "\n"
    "order:\n"
    "  --account ID  --product ID  --product2 ID  --side buy|sell  --side1 ..  --side2 ..\n"
    "  --volume UNITS  --slice UNITS  --interval SECONDS\n"
    "  --price P | --ticks N      a limit price, or N ticks from the current price (chase)\n"
    "  --quote P                  the product's current price (default: the limit price)\n"
    "  --kind N  --tt N           order kind (0 stock, 3 and 6 with a second product) and classification\n"
    "  --type cash|margin|short|daytrade|sell-first   --cond ROD|IOC|FOK\n"
    "  --price-type limit|limit-up|limit-down|close|market|ioc|range   --offset open|close|auto|daytrade\n"
    "  --record TEXT              the host's reference of the order\n"
    "run:\n"
    "  --scenario FILE            a JSON timeline of orders, quotes, stop, start, cancel, restart, quit\n"
    "  --restart-after SECONDS    restart the terminal then: store, release, re-create from the strings\n"
    "  --until SECONDS            close the terminal then (with --store, resume later with --resume)\n"
    "  --store FILE  --resume FILE   keep the tasks' stored strings in FILE / re-create them from FILE\n"
    "  --start 'YYYY-MM-DD HH:MM:SS'  the simulated clock's start (default: today 09:00:00)\n"
    "  --real-time                run on the computer's clock instead of the simulated one\n"
    "  --max-time SECONDS         never run past this market time (default: 7 days)\n"
    "output:\n"
    "  --json                     the timeline as JSON lines\n"
    "  --log FILE                 the plug-in's log lines\n"
    "  --plugin PATH              the plug-in library (default: the one built with dasim)\n"
    "  --market FILE              more market data, in the format of the default market\n";

int BadInput(const std::string& strWhy)
{
    std::fprintf(stderr, "dasim: %s\n", strWhy.c_str());
    return kExitBadInput;
}

bool ParseStart(const std::string& strText, FwTime64* pOut)
{
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    char chRest = 0;
    if (std::sscanf(strText.c_str(), "%d-%d-%d %d:%d:%d%c", &nYear, &nMonth, &nDay, &nHour, &nMinute,
                    &nSecond, &chRest) != 6 ||
        nYear < 1970 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 ||
        nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        return false;
    struct tm calendar = {};
    calendar.tm_year = nYear - 1900;
    calendar.tm_mon = nMonth - 1;
    calendar.tm_mday = nDay;
    calendar.tm_hour = nHour;
    calendar.tm_min = nMinute;
    calendar.tm_sec = nSecond;
    calendar.tm_isdst = -1;
    return FwMakeLocalTime(&calendar, pOut);
}

// Today at 09:00:00 local time, when the market opens.
FwTime64 DefaultStart()
{
    struct tm calendar = {};
    FwLocalTime(SimNow(), &calendar);
    calendar.tm_hour = 9;
    calendar.tm_min = 0;
    calendar.tm_sec = 0;
    calendar.tm_isdst = -1;
    FwTime64 t = 0;
    return FwMakeLocalTime(&calendar, &t) ? t : SimNow();
}
} // namespace

int main(int argc, char** argv)
{
    CSimOptions options;
    options.strPlugin = DA_SIM_DEFAULT_PLUGIN;
    CSimOrder order;
    bool bOrderGiven = false, bJson = false;
    std::string strScenario, strStart;
    std::optional<std::int64_t> nRestartAfter;
    std::vector<std::string> markets;

    for (int i = 1; i < argc; ++i)
    {
        const std::string strArg = argv[i];
        if (strArg == "--help" || strArg == "-h")
        {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (strArg == "--json")
        {
            bJson = true;
            continue;
        }
        if (strArg == "--real-time")
        {
            options.bRealTime = true;
            continue;
        }
        if (strArg.rfind("--", 0) != 0)
            return BadInput("unexpected argument '" + strArg + "' (see --help)");
        if (i + 1 >= argc)
            return BadInput(strArg + " needs a value (see --help)");
        const std::string strName = strArg.substr(2);
        const std::string strValue = argv[++i];
        long long n = 0;
        if (strName == "scenario")
            strScenario = strValue;
        else if (strName == "store")
            options.strStoreFile = strValue;
        else if (strName == "resume")
            options.strResumeFile = strValue;
        else if (strName == "log")
            options.strLogFile = strValue;
        else if (strName == "plugin")
            options.strPlugin = strValue;
        else if (strName == "market")
            markets.push_back(strValue);
        else if (strName == "start")
            strStart = strValue;
        else if (strName == "restart-after" || strName == "until" || strName == "max-time")
        {
            if (!ParseWholeNumber(strValue, strName == "max-time" ? 1 : 0, INT_MAX, &n))
                return BadInput(strArg + " needs a whole number of seconds, not '" + strValue + "'");
            if (strName == "restart-after")
                nRestartAfter = n;
            else if (strName == "until")
                options.nUntil = n;
            else
                options.nMaxTime = n;
        }
        else if (IsOrderField(strName) && strName != "at")
        {
            std::string strError;
            if (!SetOrderField(order, strName, strValue, &strError))
                return BadInput(strError);
            bOrderGiven = true;
        }
        else
            return BadInput("unknown option " + strArg + " (see --help)");
    }

    for (const std::string& strMarket : markets)
    {
        std::string strError;
        if (!CMarketStore::Get().LoadFile(strMarket, &strError))
            return BadInput(strError);
    }
    std::optional<std::string> strScenarioStart;
    if (!strScenario.empty())
    {
        CScenario scenario;
        std::string strError;
        if (!LoadScenario(strScenario, &scenario, &strError))
            return BadInput(strError);
        options.events = scenario.events;
        strScenarioStart = scenario.strStart;
    }
    if (bOrderGiven || (strScenario.empty() && options.strResumeFile.empty()))
    {
        if (order.bTicks && !order.fQuote && strScenario.empty())
            return BadInput("an order priced in ticks needs the product's current price: give --quote");
        CSimEvent event;
        event.eKind = ESimEventKind::Order;
        event.order = order;
        options.events.insert(options.events.begin(), event);
    }
    if (nRestartAfter)
    {
        CSimEvent event;
        event.eKind = ESimEventKind::Restart;
        event.nAt = *nRestartAfter;
        options.events.push_back(event);
    }
    if (options.nUntil)
    {
        CSimEvent event;
        event.eKind = ESimEventKind::Quit;
        event.nAt = *options.nUntil;
        options.events.push_back(event);
    }
    if (!options.bRealTime)
    {
        const std::string strGiven = !strStart.empty() ? strStart : strScenarioStart.value_or("");
        FwTime64 tStart = 0;
        if (!strGiven.empty() && !ParseStart(strGiven, &tStart))
            return BadInput("the start '" + strGiven + "' is not a date and time YYYY-MM-DD HH:MM:SS");
        options.tStart = strGiven.empty() ? DefaultStart() : tStart;
    }
    else if (!strStart.empty())
        return BadInput("--start sets the simulated clock; it does not go with --real-time");

    CSimOutput output(stdout, bJson);
    CSimulator simulator(options, output);
    const int nExit = simulator.Run();
    if (nExit != kExitOk)
        std::fprintf(stderr, "dasim: %s\n", simulator.GetError().c_str());
    return nExit;
}
