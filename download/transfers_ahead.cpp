// Fetches begun before their turn, and the look-ahead over the period's list that finds them.
#include "download/transfers_ahead.h"

#include "form/form1.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "download/symbol_tables.h"
#include "download/update_rows.h"

#include <filesystem>

namespace corvane {

void TransfersAhead::begin(const HttpRequest& request, const std::string& path, BodyKind kind,
                           bool for_next_pass) {
    auto fetch = std::make_unique<Fetch>();
    fetch->for_next_pass = for_next_pass;
    fetch->url = request.url;
    fetch->path = path;
    fetch->file = std::make_unique<AtomicTextFile>(path);
    fetch->check = std::make_unique<BodyCheck>(kind);
    Fetch* sink = fetch.get();
    fetch->id = m_http.begin(request, [sink](const char* data, std::size_t size) {
        sink->file->write(sink->check->add(data, size));
    });
    m_fetches.push_back(std::move(fetch));
}

std::unique_ptr<TransfersAhead::Fetch> TransfersAhead::take(const std::string& url, const std::string& path) {
    for (auto it = m_fetches.begin(); it != m_fetches.end(); ++it) {
        if ((*it)->url != url || (*it)->path != path) continue;
        std::unique_ptr<Fetch> found = std::move(*it);
        for (auto past = m_fetches.begin(); past != it; ++past)
            m_http.cancel((*past)->id);
        m_fetches.erase(m_fetches.begin(), it + 1);
        return found;
    }
    return nullptr;
}

void TransfersAhead::cancel_all() {
    // The transfers stop before their files go (each file's destructor removes its temporary file).
    for (const auto& fetch : m_fetches)
        m_http.cancel(fetch->id);
    m_fetches.clear();
}

void TransfersAhead::end_pass() {
    list.reset();
    passed.clear();
    std::deque<std::unique_ptr<Fetch>> kept;
    for (auto& fetch : m_fetches) {
        if (fetch->for_next_pass) {
            fetch->for_next_pass = false;
            kept.push_back(std::move(fetch));
        } else {
            m_http.cancel(fetch->id);
        }
    }
    m_fetches = std::move(kept);
}

std::size_t Form1::ParallelTransferLimit() const {
    double number = leading_number(ParallelTransfers.text());
    if (!(number >= 1)) return 4;
    return number > 16 ? 16 : static_cast<std::size_t>(number);
}

void Form1::StartListLookAhead(const std::string& list_path) {
    if (!TransfersInFlight) return;
    TransfersInFlight->passed.clear();
    TransfersInFlight->list.reset();
    try {
        auto reader = std::make_unique<FieldReader>(list_path);
        // The list file's five header records, as the run's own reader skips them.
        if (leading_number(ListNumber) <= 5)
            for (int field = 0; field < 10 && !reader->at_end(); ++field)
                reader->read_field();
        TransfersInFlight->list = std::move(reader);
    } catch (const AppError&) {
        // Nothing is fetched ahead; the run's own reader meets the failure in its turn.
    }
}

void Form1::BeginNextUpdateFile() {
    // The period the run goes on with, as DetermineInterval finds it.
    const CheckBox* boxes[] = {&DailyInterval, &WeeklyInterval, &MonthlyInterval, &QuarterlyInterval};
    const char* names[] = {"Daily", "Weekly", "Monthly", "Quarterly"};
    int current = -1;
    for (int p = 0; p < 4; ++p)
        if (PeriodName == names[p]) current = p;
    if (current < 0) return;
    for (int p = current + 1; p < 4; ++p) {
        if (!boxes[p]->checked()) continue;
        const std::string update_name = std::string("Update-") + names[p] + ".csv";
        std::optional<HttpRequest> request = DataServerRequest(update_name);
        if (!request) return;
        const std::string base_directory = PathToDataFiles.text() + "Base";
        std::error_code ec;
        std::filesystem::create_directories(path_of(base_directory), ec);
        try {
            TransfersInFlight->begin(*request, base_directory + kSep + update_name, body_kind_of(update_name),
                                     true);
        } catch (const AppError&) {
            // The fetch in its turn meets the same failure and reports it there.
        }
        return;
    }
}

void Form1::TopUpTransfersAhead() {
    if (!TransfersInFlight || !TransfersInFlight->list) return;
    TransfersAhead& ahead = *TransfersInFlight;
    FieldReader& list = *ahead.list;
    const std::string base_directory = PathToDataFiles.text() + "Base";
    try {
        while (ahead.has_room()) {
            // The same reads as the pass over the list makes, only earlier.
            if (list.at_end()) {
                ahead.list.reset();
                BeginNextUpdateFile();
                return;
            }
            list.read_field();
            std::string symbol = trim(list.read_field());
            while (PeriodName == "Quarterly" && has_no_quarterly_data(symbol)) {
                if (list.at_end()) {
                    ahead.list.reset();
                    BeginNextUpdateFile();
                    return;
                }
                list.read_field();
                symbol = trim(list.read_field());
            }
            const std::string web_symbol = web_symbol_for(symbol);
            std::string issue_symbol = symbol;
            if (!VendorOther.value() && !issue_symbol.empty() && issue_symbol.front() == '$') {
                if (VendorReuters.value()) issue_symbol = reuters_symbol_for(issue_symbol);
                if (VendorYahoo.value() && !issue_symbol.empty() && issue_symbol.front() == '$')
                    issue_symbol = yahoo_symbol_for(issue_symbol);
            }
            if (!is_acceptable_name_part(web_symbol) || !is_acceptable_name_part(issue_symbol)) continue;
            const std::string remote_name = web_symbol + PeriodName + "-CompositeStats.csv";
            const std::string base_path = base_directory + kSep + remote_name;
            if (!ahead.passed.insert(base_path).second) continue;
            // Only a full file the pass surely fetches: a forced download, a missing or empty Base
            // copy, or a period without its update file.
            std::error_code ec;
            const bool empty = !std::filesystem::exists(path_of(base_path), ec) ||
                               std::filesystem::file_size(path_of(base_path), ec) == 0;
            if (ForceFullDownload.value() != 1 && !empty && PeriodUpdateFileFetched) continue;
            std::optional<HttpRequest> request = DataServerRequest(remote_name);
            if (!request) continue;
            std::filesystem::create_directories(path_of(base_directory), ec);
            try {
                ahead.begin(*request, base_path, body_kind_of(remote_name));
            } catch (const AppError&) {
                // The fetch in its turn meets the same failure and reports it there.
            }
        }
    } catch (const AppError&) {
        // An unreadable list stops only the look-ahead; the run's own reader reports it.
        ahead.list.reset();
    }
}

void Form1::EndTransfersAhead::operator()(TransfersAhead* transfers) const { delete transfers; }

} // namespace corvane
