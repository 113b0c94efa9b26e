#include "core/ArchiveLists.h"

#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "platform/Dao.h"

#include <QComboBox>
#include <QListWidget>
#include <QMap>

#include <optional>

SHARED_STATE(SharedArchive);

void ArchiveList::clear()
{
    if (list_)
        list_->clear();
    if (combo_)
        combo_->clear();
}

void ArchiveList::add(const QString& text)
{
    if (list_)
        list_->addItem(text);
    if (combo_)
        combo_->addItem(text);
}

namespace {
// Where a line keeps its card's make and model.
constexpr int kListedCardRole = Qt::UserRole;
// Where it keeps its row's MARCA, MODELLO and FILE as stored.
constexpr int kStoredCardRole = Qt::UserRole + 1;
// Where it keeps which of the rows holding those alike it stands for.
constexpr int kStoredOccurrenceRole = Qt::UserRole + 2;
} // namespace

void ArchiveList::addCard(const QString& make, const QString& model)
{
    const QStringList card{vb::Trim(make), vb::Trim(model)};
    const QString text = card[0].toUpper() + " " + card[1];
    if (list_) {
        auto* line = new QListWidgetItem(text);
        line->setData(kListedCardRole, card);
        list_->addItem(line);
    }
    if (combo_)
        combo_->addItem(text, card);
}

void ArchiveList::addStoredCard(const QString& make, const QString& model, const QString& file, int occurrence)
{
    addCard(make, model);
    if (list_) {
        QListWidgetItem* line = list_->item(list_->count() - 1);
        line->setData(kStoredCardRole, QStringList{make, model, file});
        line->setData(kStoredOccurrenceRole, occurrence);
    }
}

QStringList ListedCard(const QListWidgetItem* line)
{
    const QStringList card = line ? line->data(kListedCardRole).toStringList() : QStringList();
    return card.size() == 2 ? card : QStringList();
}

QStringList StoredCard(const QListWidgetItem* line)
{
    const QStringList card = line ? line->data(kStoredCardRole).toStringList() : QStringList();
    return card.size() == 3 ? card : QStringList();
}

int StoredOccurrence(const QListWidgetItem* line)
{
    return line ? line->data(kStoredOccurrenceRole).toInt() : 0;
}

namespace {

// TIPOEE taken as a number: Null counts as 0; a text that is not a number
// gives nothing.
std::optional<double> tipoeeNumber(const QVariant& v)
{
    if (!v.isValid())
        return 0.0;
    const QString t = v.toString();
    if (!vb::IsNumeric(t))
        return std::nullopt;
    return vb::Val(t);
}

bool listed(double code, int aftm, int soem, int oem, int base, int light)
{
    const bool a = aftm == 1, s = soem == 1, o = oem == 1, b = base == 1, l = light == 1;
    if (code == 1)
        return s && b;
    if (code == 2)
        return o && b;
    if (code == 5)
        return a && l;
    if (code == 6)
        return s && l;
    if (code == 7)
        return o && l;
    return a && b; // 0 and every other number
}

} // namespace

QString EcuTypeName(const QVariant& tipoee)
{
    // A text that is not a number is never written by the program; it is
    // shown as the plain variant.
    const double code = tipoeeNumber(tipoee).value_or(0);
    if (code == 1)
        return "S_OEM";
    if (code == 6)
        return "L_S_OEM";
    if (code == 2)
        return "OEM";
    if (code == 7)
        return "L_OEM";
    if (code == 5)
        return "L_AFTM";
    return "AFTM";
}

QString FillArchiveLists(ArchiveList list, ArchiveList twin, int kind, int aftm, int soem, int oem, int base,
                         int light, const QString& databasePath)
{
    using dao::Error;
    list.clear();
    twin.clear();
    QString result = Txt(362);
    dao::Database& db = S.ArchiveDb;
    dao::Recordset& rs = S.ArchiveRs;

    // A caller's path may use either separator, as PathExists and the
    // ensure procedures accept.
    QString path = databasePath;
    path.replace('\\', '/');

    [&] {
        if (kind != 1 && kind != 2)
            return;
        if (db.OpenDatabase(path) != Error::None)
            return;
        if (rs.Open(db, kind == 1 ? "EEPROM" : "DATI") != Error::None)
            return;
        if (rs.SetIndex("PER_MARCAMOD") != Error::None)
            return;
        if (!rs.HasField("MARCA") || !rs.HasField("MODELLO") || !rs.HasField("FILE"))
            return;
        // A table of the older layout (a backup made before TIPOEE existed)
        // reads as if every TIPOEE were Null.
        const bool hasType = rs.HasField("TIPOEE");
        // How many rows of each MARCA, MODELLO and FILE (as stored) came
        // before: rows holding all three alike come in rowid order here,
        // as on index PER_FILE, where SeekStoredCard counts them.
        QMap<QStringList, int> seen;
        while (!rs.Eof()) {
            const QVariant make = rs.Value("MARCA");
            const QVariant model = rs.Value("MODELLO");
            const int occurrence = seen[{rs.Text("MARCA"), rs.Text("MODELLO"), rs.Text("FILE")}]++;
            if (make.isValid() && model.isValid()) {
                const auto code = tipoeeNumber(hasType ? rs.Value("TIPOEE") : QVariant());
                if (!code)
                    return;
                if (listed(*code, aftm, soem, oem, base, light)) {
                    const QVariant file = rs.Value("FILE");
                    if (!file.isValid())
                        return;
                    // The FILE is read before either line is added, so the
                    // two lists never get out of step.
                    list.addStoredCard(make.toString(), model.toString(), file.toString(), occurrence);
                    twin.add(vb::Trim(file.toString()));
                }
            }
            if (rs.MoveNext() != Error::None)
                return;
        }
        result.clear();
    }();

    rs.Close();
    db.Close();
    return result;
}

bool ArchiveRowSuitsEcu(const QVariant& tipoee, int family, int variant)
{
    if (!tipoee.isValid() || tipoee.isNull())
        return variant == 2 ? false : family == 0;
    const double t = vb::Val(tipoee.toString());
    const int base = 5 * family;
    switch (variant) {
    case 0:
        return t == base;
    case 1:
        return t == base + 1 || t == base;
    case 2:
        return t == base + 2;
    default:
        return family == 0;
    }
}

void ListCardsByName(dao::Recordset& rs, ArchiveList list, ArchiveList twin, const QString& make,
                     const QString& model, int family, int variant)
{
    list.clear();
    twin.clear();
    if (!rs.IsOpen() || rs.SetIndex("PER_MARCAMOD") != dao::Error::None)
        return;
    const QString typedMake = vb::Trim(make);
    const QString typedModel = vb::Trim(model);
    if (rs.Seek(dao::SeekOp::GreaterOrEqual, {typedMake, typedModel}) != dao::Error::None || rs.NoMatch())
        return;
    // The fields hold at most 50 characters: the typed texts compare on as many.
    const QString makeStart = typedMake.left(50).toUpper();
    const QString modelStart = typedModel.left(50).toUpper();
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant rowMake = rs.Value("MARCA");
        const QVariant rowModel = rs.Value("MODELLO");
        if (!rowMake.isValid() || !rowModel.isValid())
            continue;
        const QString m = vb::Trim(rowMake.toString());
        const QString n = vb::Trim(rowModel.toString());
        // Rows come in make, model order: the first that does not begin
        // with the typed texts ends the list.
        if (!m.left(50).toUpper().startsWith(makeStart) || !n.left(50).toUpper().startsWith(modelStart))
            break;
        if (!ArchiveRowSuitsEcu(rs.Value("TIPOEE"), family, variant))
            continue;
        list.addCard(m, n);
        twin.add(vb::Trim(rs.Text("FILE")));
    }
}
