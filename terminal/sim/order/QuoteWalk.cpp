#include "order/QuoteWalk.h"

#include "MarketStore.h"
#include "PriceTicks.h"
#include "order/SimCalendar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>

namespace
{
// splitmix64: small, fast and the same on every compiler, unlike the standard library's distributions.
class CSplitMix
{
public:
    explicit CSplitMix(std::uint64_t nSeed) : m_nState(nSeed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to nBelow - 1 (nBelow from 1); the slight bias of the remainder does not matter.
    long long Below(long long nBelow)
    {
        return static_cast<long long>(Next() % static_cast<std::uint64_t>(nBelow));
    }

private:
    std::uint64_t m_nState;
};

// FNV-1a: each product walks with a generator of its own, whatever other products the run has.
std::uint64_t ProductHash(const std::string& strProduct)
{
    std::uint64_t nHash = 0xCBF29CE484222325ull;
    for (const char c : strProduct)
        nHash = (nHash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return nHash;
}

long long PowerOfTen(int nDecimals)
{
    long long n = 1;
    for (int i = 0; i < nDecimals; ++i)
        n *= 10;
    return n;
}

// A product's walk: its price in units of its last decimal place, moved along its tick grid.
class CProductWalk
{
public:
    CProductWalk(const CTickGrid& grid, int nDecimals, long long nStart)
        : m_grid(grid), m_nScale(PowerOfTen(nDecimals)), m_nStart(nStart), m_nRaw(nStart)
    {
    }
    long long Raw() const { return m_nRaw; }
    // Moves one tick up or down; false when the grid has no price there (below its lowest price, above the
    // highest a quote carries).
    bool Step(bool bUp)
    {
        const double fPrice = static_cast<double>(m_nRaw) / static_cast<double>(m_nScale);
        const double fNext = StepTickPrice(m_grid, bUp, fPrice);
        const long long nNext = std::llround(fNext * static_cast<double>(m_nScale));
        if (nNext == m_nRaw || nNext <= 0 || nNext > INT_MAX)
            return false;
        m_nRaw = nNext;
        return true;
    }
    void Move(CSplitMix& random)
    {
        const long long nKind = random.Below(1000);
        const int nTicks = nKind < 450   ? 0
                           : nKind < 930 ? 1
                           : nKind < 990 ? 2
                                         : 3 + static_cast<int>(random.Below(3));
        // Up half the time at the start price, less the further above it, more the further below: one in a
        // thousand less for each hundredth of a percent away, so that a day strays some percent from its
        // start whatever the size of the product's tick.
        const long long nAwayBasisPoints = (m_nRaw - m_nStart) * 10000 / m_nStart;
        const long long nUp = std::clamp<long long>(500 - nAwayBasisPoints, 150, 850);
        const bool bUp = random.Below(1000) < nUp;
        for (int i = 0; i < nTicks; ++i)
            if (!Step(bUp) && !(i == 0 && Step(!bUp)))
                break;
    }

private:
    CTickGrid m_grid;
    long long m_nScale;
    long long m_nStart; // the start price, above 0
    long long m_nRaw;
};

// A quote's lots: mostly a few, now and then a block.
long long DrawVolume(CSplitMix& random)
{
    if (random.Below(20) == 0)
        return 20 + random.Below(181);
    return 1 + random.Below(10);
}
} // namespace

bool ParseQuoteWalk(const std::string& strText, CQuoteWalk* pWalk, std::string* pError)
{
    const size_t nColon = strText.find(':');
    long long nSeed = 0, nCount = 10000;
    if (!ParseWholeNumber(strText.substr(0, nColon), 0, LLONG_MAX, &nSeed) ||
        (nColon != std::string::npos &&
         !ParseWholeNumber(strText.substr(nColon + 1), 1, kMostWalkQuotes, &nCount)))
    {
        *pError =
            "must be SEED or SEED:COUNT, SEED a whole number from 0 and COUNT the quotes of each product "
            "from 1 to " +
            std::to_string(kMostWalkQuotes) + ", not '" + strText + "'";
        return false;
    }
    pWalk->nSeed = static_cast<std::uint64_t>(nSeed);
    pWalk->nCount = nCount;
    return true;
}

bool FindWalkStarts(const std::vector<CSimEvent>& events, std::vector<CWalkStart>* pStarts,
                    std::string* pError)
{
    struct CFound
    {
        std::optional<double> fAtZero, fOwnQuote, fLimit, fEarliest;
        std::int64_t nEarliest = 0;
    };
    std::vector<std::string> products;
    std::map<std::string, CFound> found;
    auto name = [&](const std::string& strProduct) -> CFound*
    {
        if (strProduct.empty() || CMarketStore::Get().FindSymbol(strProduct) == nullptr)
            return nullptr; // the order's checks refuse it, with its place
        if (found.count(strProduct) == 0)
            products.push_back(strProduct);
        return &found[strProduct];
    };
    for (const CSimEvent& event : events)
    {
        if (event.eKind == ESimEventKind::Quote)
        {
            CFound* pFound = name(event.strProduct);
            if (pFound == nullptr)
                continue;
            if (event.nAt == 0)
                pFound->fAtZero = event.fPrice;
            if (!pFound->fEarliest || event.nAt < pFound->nEarliest)
            {
                pFound->fEarliest = event.fPrice;
                pFound->nEarliest = event.nAt;
            }
        }
        else if (event.eKind == ESimEventKind::Order)
        {
            const CSimOrder& order = event.order;
            CFound* pProduct = name(order.strProduct);
            CFound* pSecond = order.eType == 3 || order.eType == 6 ? name(order.strProduct2) : nullptr;
            // The order's own quote is that of the product it watches: the trigger symbol of kind 6.
            CFound* pQuoted = order.eType == 6 ? pSecond : pProduct;
            if (pQuoted != nullptr && order.fQuote && !pQuoted->fOwnQuote)
                pQuoted->fOwnQuote = order.fQuote;
            if (pProduct != nullptr && order.bPriceGiven && !order.bTicks && !pProduct->fLimit)
                pProduct->fLimit = order.fPrice;
        }
    }
    if (products.empty())
    {
        *pError = "the run names no product of the market to walk (an order's product or a quote's)";
        return false;
    }
    std::vector<CWalkStart> starts;
    for (const std::string& strProduct : products)
    {
        const CFound& each = found[strProduct];
        std::optional<double> fPrice = each.fAtZero ? each.fAtZero : each.fOwnQuote;
        if (!fPrice)
            fPrice = OpeningQuote(strProduct);
        if (!fPrice)
            fPrice = each.fLimit ? each.fLimit : each.fEarliest;
        if (!fPrice)
        {
            *pError = "no price to start the walk of " + strProduct +
                      " at: give its order a quote or a price, or a quote event of it";
            return false;
        }
        starts.push_back({strProduct, *fPrice});
    }
    *pStarts = std::move(starts);
    return true;
}

bool WalkQuoteDay(const CQuoteWalk& walk, const std::vector<CWalkStart>& starts, FwTime64 tStart,
                  std::vector<CSimEvent>* pEvents, std::string* pError)
{
    FwTime64 tClose = 0;
    if (!MomentOfDay(tStart, kSessionCloses, &tClose) || tClose <= tStart)
    {
        *pError = "the run starts at " + LocalTimeText(tStart) +
                  ", not before the session closes at 13:30:00 of that day: give a --start before it";
        return false;
    }
    const long long nSpan = tClose - tStart;
    const std::string strWhere = "--quotes-walk " + std::to_string(walk.nSeed);
    std::vector<CSimEvent> events;
    events.reserve(starts.size() * static_cast<size_t>(walk.nCount));
    for (const CWalkStart& start : starts)
    {
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(start.strProduct);
        CTickGrid grid;
        std::string strWhy;
        if (pSymbol == nullptr || !FindTickGrid(start.strProduct.c_str(), &grid) || pSymbol->nDP < 0 ||
            pSymbol->nDP > 9)
        {
            *pError = "the product " + start.strProduct + " has no tick grid to walk on";
            return false;
        }
        if (!CheckProductPrice(start.strProduct, start.fPrice, &strWhy))
        {
            *pError = "the walk of " + start.strProduct + " would start at " +
                      ProductPriceText(start.strProduct, start.fPrice) + ", which " + strWhy;
            return false;
        }
        const int nDecimals = pSymbol->nDP;
        CProductWalk path(grid, nDecimals,
                          std::llround(start.fPrice * static_cast<double>(PowerOfTen(nDecimals))));
        CSplitMix random(walk.nSeed ^ ProductHash(start.strProduct));
        for (long long i = 0; i < walk.nCount; ++i)
        {
            // Quote i falls in the i-th of nCount equal parts of the session, the first at its start.
            const long long nFrom = i * nSpan / walk.nCount;
            const long long nTo = (i + 1) * nSpan / walk.nCount;
            CSimEvent event;
            event.eKind = ESimEventKind::Quote;
            event.strProduct = start.strProduct;
            if (i > 0)
            {
                event.nAt = nFrom + (nTo > nFrom ? random.Below(nTo - nFrom) : 0);
                path.Move(random);
            }
            // The price as a file of the day gives it back (ParsePrice of its text), so that a day written
            // out and read again is the same day.
            ParsePrice(ScaledIntegerText(path.Raw(), nDecimals), &event.fPrice);
            event.nVolume = DrawVolume(random);
            event.strWhere = strWhere + ": quote " + std::to_string(i + 1) + " of " + start.strProduct;
            events.push_back(std::move(event));
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const CSimEvent& a, const CSimEvent& b) { return a.nAt < b.nAt; });
    *pEvents = std::move(events);
    return true;
}
