/*
 * Two records are kept side by side: the state a reader sees now, and a log of the calls that
 * changed or synced it. Changing calls update the first at once and append to the second.
 * AfterPowerCut rebuilds its answer from the initial files and a prefix of the log, taking from
 * the present state only the number of nodes. A name merely points to a node, so content and names
 * can be lost separately. Nodes are never removed or renumbered, which keeps the node numbers in
 * the log and in open files valid.
 */
#include "SimulatedDisk.h"

namespace
{
const std::int64_t kSector = 512;

// Serves both the live folder (Replace) and the replay in AfterPowerCut, so a rename means the
// same in both.
void ApplyName(const CSimulatedDisk::COp& op, std::map<std::string, int>* pNames)
{
    if (op.eKind == CSimulatedDisk::kMake)
        (*pNames)[op.strPath] = op.nNode;
    else if (op.eKind == CSimulatedDisk::kDelete)
        pNames->erase(op.strPath);
    else if (op.eKind == CSimulatedDisk::kRename)
    {
        const auto it = pNames->find(op.strPath);
        if (it == pNames->end())
            return;
        const int nNode = it->second;
        // Erasing before assigning lets a rename onto the same path keep its name; the other order
        // would delete it. The node is read first because erasing invalidates the iterator.
        pNames->erase(it);
        (*pNames)[op.strTo] = nNode;
    }
}

// A number from 0 to nMax; nMax itself without rng.
size_t Draw(std::mt19937_64* pRng, size_t nMax)
{
    // Both ends are included, so with nMax 0 the answer is 0.
    return pRng != nullptr ? std::uniform_int_distribution<size_t>(0, nMax)(*pRng) : nMax;
}
} // namespace

CSimulatedDisk::CSimulatedDisk(const CFiles& files)
{
    for (const auto& [strPath, strData] : files)
    {
        // The size before push_back is the index the content is about to get.
        m_initialNames[strPath] = static_cast<int>(m_initial.size());
        m_initial.push_back(strData);
    }
    m_nodes = m_initial;
    m_names = m_initialNames;
}

// Takes only cuts and writes: anything but kCut is treated as a write.
void CSimulatedDisk::Apply(const COp& op, std::string* pData)
{
    if (op.eKind == kCut)
    {
        pData->resize(static_cast<size_t>(op.nAt));
        return;
    }
    const size_t nAt = static_cast<size_t>(op.nAt);
    // A write past the end fills the gap with zero bytes: 2 bytes at 10 in a file of 4 leave 12,
    // with 4 to 9 zero. Without this, replace would throw for a start beyond the size.
    if (pData->size() < nAt + op.strData.size())
        pData->resize(nAt + op.strData.size());
    pData->replace(nAt, op.strData.size(), op.strData);
}

CSimulatedDisk::CFiles CSimulatedDisk::Files() const
{
    CFiles files;
    for (const auto& [strPath, nNode] : m_names)
        files[strPath] = m_nodes[static_cast<size_t>(nNode)];
    return files;
}

CSimulatedDisk::CFiles CSimulatedDisk::AfterPowerCut(size_t nOps, std::mt19937_64* pRng) const
{
    // What each file and the folder had at their last syncs, and the changes since.
    std::vector<std::string> data = m_initial;
    // Files made after the start have no initial content and begin empty.
    data.resize(m_nodes.size());
    std::vector<std::vector<const COp*>> changes(m_nodes.size());
    std::map<std::string, int> names = m_initialNames;
    std::vector<const COp*> nameChanges;
    for (size_t i = 0; i < nOps && i < m_ops.size(); ++i)
    {
        const COp& op = m_ops[i];
        switch (op.eKind)
        {
        case kWrite:
        case kCut:
            changes[static_cast<size_t>(op.nNode)].push_back(&op);
            break;
        case kSync:
            // A sync settles every pending change of the node, whichever open file made it. The
            // list is then cleared so that no change is applied twice.
            for (const COp* pChange : changes[static_cast<size_t>(op.nNode)])
                Apply(*pChange, &data[static_cast<size_t>(op.nNode)]);
            changes[static_cast<size_t>(op.nNode)].clear();
            break;
        case kFolderSync:
            // The path of the folder sync is not consulted: all pending names are settled, as if
            // the disk had one folder.
            for (const COp* pChange : nameChanges)
                ApplyName(*pChange, &names);
            nameChanges.clear();
            break;
        default:
            nameChanges.push_back(&op);
        }
    }
    // Each file keeps its changes up to a point drawn, the next write perhaps in part, to a sector's end.
    for (size_t nNode = 0; nNode < changes.size(); ++nNode)
    {
        const std::vector<const COp*>& pending = changes[nNode];
        if (pending.empty())
            continue;
        const size_t nKept = Draw(pRng, pending.size());
        for (size_t i = 0; i < nKept; ++i)
            Apply(*pending[i], &data[nNode]);
        // The size test comes first because pending[nKept] does not exist when everything was
        // kept. A cut is never applied in part; a write is considered for tearing on half the
        // draws.
        if (nKept == pending.size() || pending[nKept]->eKind != kWrite || Draw(pRng, 1) == 0)
            continue;
        const COp& write = *pending[nKept];
        const std::int64_t nEnd = write.nAt + static_cast<std::int64_t>(write.strData.size());
        // The first sector end strictly after the write's start: 512 for a start at 100, 1024 for
        // a start at 512. A torn write thus keeps at least one byte.
        const std::int64_t nFirst = (write.nAt / kSector + 1) * kSector;
        if (nFirst >= nEnd)
            continue;
        // Counts the further sector ends before nEnd. For bytes 100 to 1600, (1599 - 512) / 512 =
        // 2, so the cut falls at 512, 1024 or 1536. The -1 leaves out an end equal to nEnd, which
        // would be the whole write.
        const std::int64_t nSectors = (nEnd - 1 - nFirst) / kSector;
        const std::int64_t nCut =
            nFirst + kSector * static_cast<std::int64_t>(Draw(pRng, static_cast<size_t>(nSectors)));
        COp torn = write;
        torn.strData.resize(static_cast<size_t>(nCut - write.nAt));
        Apply(torn, &data[nNode]);
    }
    // Drawn apart from the contents, so a new name may survive while its file's writes are lost.
    const size_t nNamesKept = Draw(pRng, nameChanges.size());
    for (size_t i = 0; i < nNamesKept; ++i)
        ApplyName(*nameChanges[i], &names);
    CFiles files;
    for (const auto& [strPath, nNode] : names)
        files[strPath] = data[static_cast<size_t>(nNode)];
    return files;
}

int CSimulatedDisk::Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError)
{
    if (KindOf(strPath) == kFolder)
    {
        *pError = "Is a directory";
        return -1;
    }
    COpenFile file;
    file.bAppend = eMode != CSimFile::kCreate; // kAppend and kAppendEmpty write at the end
    const auto it = m_names.find(strPath);
    if (it != m_names.end())
    {
        file.nNode = it->second;
        // Emptying an already empty file changes nothing and is not logged. Otherwise it is logged
        // as a cut to 0, which a power cut may undo.
        if (eMode != CSimFile::kAppend && !m_nodes[static_cast<size_t>(file.nNode)].empty())
        {
            COp cut;
            cut.eKind = kCut;
            cut.strPath = strPath;
            cut.nNode = file.nNode;
            m_ops.push_back(cut);
            m_nodes[static_cast<size_t>(file.nNode)].clear();
        }
    }
    else
    {
        file.nNode = static_cast<int>(m_nodes.size());
        m_nodes.emplace_back();
        m_names[strPath] = file.nNode;
        COp make;
        make.eKind = kMake;
        make.strPath = strPath;
        make.nNode = file.nNode;
        m_ops.push_back(make);
    }
    m_open.push_back(file);
    return static_cast<int>(m_open.size() - 1);
}

// The file must come from Open and not be closed yet, as its slot is used unchecked.
bool CSimulatedDisk::Write(int nFile, const char* pData, size_t n, std::string*)
{
    COpenFile& file = *m_open[static_cast<size_t>(nFile)];
    std::string& strNode = m_nodes[static_cast<size_t>(file.nNode)];
    COp write;
    write.eKind = kWrite;
    write.nNode = file.nNode;
    // An append looks up the end at each write, so after a cut to 10 it starts at 10.
    write.nAt = file.bAppend ? static_cast<std::int64_t>(strNode.size()) : file.nPosition;
    write.strData.assign(pData, n);
    for (const auto& [strPath, nNode] : m_names)
        if (nNode == file.nNode)
            write.strPath = strPath;
    // Must come before the write is moved into the log, which takes its data away.
    Apply(write, &strNode);
    file.nPosition = write.nAt + static_cast<std::int64_t>(n);
    m_ops.push_back(std::move(write));
    return true;
}

bool CSimulatedDisk::Sync(int nFile, std::string*)
{
    COp sync;
    sync.eKind = kSync;
    sync.nNode = m_open[static_cast<size_t>(nFile)]->nNode;
    for (const auto& [strPath, nNode] : m_names)
        if (nNode == sync.nNode)
            sync.strPath = strPath;
    m_ops.push_back(sync);
    return true;
}

bool CSimulatedDisk::Truncate(int nFile, std::int64_t nSize, std::string*)
{
    COp cut;
    cut.eKind = kCut;
    cut.nNode = m_open[static_cast<size_t>(nFile)]->nNode;
    cut.nAt = nSize;
    for (const auto& [strPath, nNode] : m_names)
        if (nNode == cut.nNode)
            cut.strPath = strPath;
    Apply(cut, &m_nodes[static_cast<size_t>(cut.nNode)]);
    m_ops.push_back(cut);
    return true;
}

void CSimulatedDisk::Close(int nFile)
{
    // The slot is emptied but stays, so the numbers of other open files hold. Nothing is logged:
    // closing does not sync.
    m_open[static_cast<size_t>(nFile)].reset();
}

bool CSimulatedDisk::Replace(const std::string& strFrom, const std::string& strTo, std::string* pError)
{
    if (m_names.count(strFrom) == 0)
    {
        if (pError != nullptr)
            *pError = "No such file or directory";
        return false;
    }
    COp rename;
    rename.eKind = kRename;
    rename.strPath = strFrom;
    rename.strTo = strTo;
    rename.nNode = m_names[strFrom];
    // Open files refer to nodes, so one opened under the old name goes on writing to the renamed
    // file.
    ApplyName(rename, &m_names);
    m_ops.push_back(rename);
    return true;
}

bool CSimulatedDisk::SyncFolderOf(const std::string& strPath, std::string*)
{
    COp sync;
    sync.eKind = kFolderSync;
    sync.strPath = strPath;
    m_ops.push_back(sync);
    return true;
}

void CSimulatedDisk::Remove(const std::string& strPath)
{
    const auto it = m_names.find(strPath);
    if (it == m_names.end())
        return;
    COp remove;
    remove.eKind = kDelete;
    remove.strPath = strPath;
    remove.nNode = it->second;
    m_names.erase(it);
    m_ops.push_back(remove);
}

ISimDisk::EKind CSimulatedDisk::KindOf(const std::string& strPath, std::int64_t* pnSize)
{
    const auto it = m_names.find(strPath);
    if (it != m_names.end())
    {
        if (pnSize != nullptr)
            *pnSize = static_cast<std::int64_t>(m_nodes[static_cast<size_t>(it->second)].size());
        return kFile;
    }
    // A folder is any that holds a file.
    const auto itAfter = m_names.lower_bound(strPath + "/");
    return itAfter != m_names.end() && itAfter->first.rfind(strPath + "/", 0) == 0 ? kFolder : kNone;
}

bool CSimulatedDisk::Read(const std::string& strPath, std::string* pText, std::string* pError)
{
    const auto it = m_names.find(strPath);
    if (it == m_names.end())
    {
        *pError = "No such file or directory";
        return false;
    }
    *pText = m_nodes[static_cast<size_t>(it->second)];
    return true;
}
