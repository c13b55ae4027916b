# Writes the benchmark's data files: for each of ISSUES issues and the four periods a composite
# statistics file of a heading and ROWS rows of 68 fields, and the master file that lists the issues.
BEGIN {
    split("Daily Weekly Monthly Quarterly", periods, " ")
    heading = "Period,RowDate,RowDateText"
    for (c = 4; c <= 68; c++) heading = heading ",C" c
    for (i = 1; i <= ISSUES; i++) {
        symbol = sprintf("ISS%04d", i)
        printf "Issue %d Composite,%s\r\n", i, symbol > (ROOT "/Masterfile2.csv")
        for (p = 1; p <= 4; p++) {
            file = ROOT "/CSVFiles/" periods[p] "/" symbol ".csv"
            printf "%s\r\n", heading > file
            code = substr(periods[p], 1, 1)
            for (r = 0; r < ROWS; r++) {
                year = 2000 + int(r / 300); day = r % 300
                date = sprintf("%04d%02d%02d", year, int(day / 28) % 12 + 1, day % 28 + 1)
                line = sprintf("%s,%s,%s/%s/%s", code, date, substr(date, 5, 2), substr(date, 7, 2), substr(date, 1, 4))
                base = 100 + i + r * 0.25
                # Prices, trend channel and pivot: reals with two decimals.
                for (c = 4; c <= 10; c++) line = line "," sprintf("%.2f", base + c * 0.5)
                for (c = 11; c <= 54; c++) {
                    if (c == 15 || c == 18 || c == 19 || c == 54) v = sprintf("%.1f", (i * 37 + r * 11 + c) * 1000 + 0.5)
                    else if (c >= 24 && c <= 28) v = sprintf("%.2f", (i + r + c) % 100 + 0.25)
                    else if (c >= 50) v = sprintf("%.2f", base + c * 0.25)
                    else v = (i * 7 + r * 13 + c * 3) % 500
                    line = line "," v
                }
                for (c = 55; c <= 68; c++) line = line "," ((i + r + c) % 50)
                printf "%s\r\n", line > file
            }
            close(file)
        }
    }
}
