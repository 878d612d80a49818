/*
 * Supplies the word-list sheet with rows, search results and the enable switch for one pack. Rows
 * are read from the pack store on demand, and changed() tells the view to read again after the
 * search text or the switch changes.
 */
#include "LanguagePackDetailModel.h"

#include "app/packs/model/LanguagePackCards.h"
#include "app/packs/model/LanguagePackTexts.h"

namespace quill {

LanguagePackDetailModel::LanguagePackDetailModel(LexiconCatalogItem item, LexiconPackStore packs, MacCopy copy,
                                                 QLocale locale, QObject *parent)
    : QObject(parent), m_item(std::move(item)), m_packs(std::move(packs)), m_copy(std::move(copy)),
      m_locale(std::move(locale))
{
}

QString LanguagePackDetailModel::title() const
{
    return localizedPackText(m_item.title, m_copy);
}

QString LanguagePackDetailModel::countText() const
{
    // Reads the rows again just to count them; a caller that already holds a Listing can pass
    // all.size() to the overload instead.
    return countText(rows().size());
}

QString LanguagePackDetailModel::countText(qsizetype rowCount) const
{
    return m_copy.text(LanguagePackTexts::wordListCount).arg(rowCount);
}

QList<LanguagePackDetailModel::Row> LanguagePackDetailModel::rows() const
{
    return MacLanguagePackPreview::rows(m_packs, m_item.packId);
}

void LanguagePackDetailModel::setSearchText(const QString &text)
{
    // Setting the same text again emits nothing, which spares the view a needless rebuild.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

LanguagePackDetailModel::Listing LanguagePackDetailModel::listing() const
{
    Listing listing;
    listing.all = rows();
    listing.shown = MacLanguagePackPreview::filteredRows(listing.all, m_searchText, m_locale);
    // All rows are tested before the filtered ones, so a pack without rows shows as not downloaded
    // whatever the search says. Both lists come from one read and so cannot disagree.
    if (listing.all.isEmpty())
        listing.content = Content::notDownloaded;
    else
        listing.content = listing.shown.isEmpty() ? Content::noResults : Content::list;
    return listing;
}

QString LanguagePackDetailModel::noResultsTitle() const
{
    return m_copy.text(LanguagePackTexts::noResultsTitle).arg(m_searchText);
}

bool LanguagePackDetailModel::isPackEnabled() const
{
    return m_packs.isPackEnabled(m_item.packId);
}

void LanguagePackDetailModel::setPackEnabled(bool enabled)
{
    m_packs.setPackEnabled(m_item.packId, enabled);
    // The write and the count come before the signal, so a listener that reads back in its slot
    // sees the new state.
    ++m_revision;
    emit changed();
}

} // namespace quill
