# The benchmark's reference: writes the same single statistic files, price files and converter
# lines as the program, from the same data files. The first file named is the master file (issue
# names); the data files follow period by period. OUT: where the files go; PROG: the program's root,
# which the converter lines name.
BEGIN {
    FS = ","
    nstats = split("UpTrends NewUpTrends DownTrends NewDownTrends Advances Declines Unchanged Traded UpVolume DownVolume TotalVolume NewHighs NewHighs1stDay NewLows NewLows1stDay QNewHighs QNewHighs1stDay QNewLows QNewLows1stDay Above200ma Below200ma Equal200ma Above30ma Below30ma Equal30ma Above18ma Below18ma Equal18ma Above9ma Below9ma Equal9ma Above4ma Below4ma Equal4ma", stat, " ")
    split("11 12 13 14 16 17 23 22 18 19 15 20 46 21 47 44 48 45 49 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43", statcol, " ")
    split("PX PxEqWt PxFile1 PxFile2 PxFile3", kind, " ")
    split("MakePxFiles.bat MakeEqWtPxFiles.bat MakeFile1PxFiles.bat MakeFile2PxFiles.bat MakeFile3PxFiles.bat", batch, " ")
    split("|EqWtPriceFiles/|PxFile1/|PxFile2/|PxFile3/", msdir, "|")
    # Value columns of the five kinds; 0 stands for a selector that names no column.
    split("4 5 6 7 15 54", cols1, " "); split("50 51 52 53 15 54", cols2, " ")
    split("16 17 20 21 18 19", cols3, " "); split("53 2 0 0 55 54", cols4, " ")
    split("29 30 31 24 9 68", cols5, " ")
    for (v = 1; v <= 6; v++) {
        col[1, v] = cols1[v]; col[2, v] = cols2[v]; col[3, v] = cols3[v]; col[4, v] = cols4[v]; col[5, v] = cols5[v]
    }
    heading = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>"
}
FILENAME ~ /Masterfile/ { sub(/\r$/, ""); name[$2] = $1; next }
FNR == 1 {
    finish()
    n = split(FILENAME, part, "/")
    period = part[n - 1]; symbol = part[n]; sub(/\.csv$/, "", symbol)
    for (s = 1; s <= nstats; s++) sfile[s] = OUT "/CSVFiles/" stat[s] "/" period "/" symbol "-" stat[s] ".csv"
    for (k = 1; k <= 5; k++) {
        pfile[k] = OUT "/CSVFiles/" kind[k] "/" period "/" symbol ".csv"
        printf "%s\r\n", heading > pfile[k]
    }
    # The statistic files exist, empty, even for a data file without rows.
    for (s = 1; s <= nstats; s++) printf "" > sfile[s]
    open = 1
    next
}
{
    sub(/\r$/, "")
    for (s = 1; s <= nstats; s++) printf "%s,%s\r\n", $2, $(statcol[s]) > sfile[s]
    code = $1 == "Q" ? "M" : $1
    for (k = 1; k <= 5; k++) {
        line = symbol "," name[symbol] "," code ", " $2
        for (v = 1; v <= 6; v++) line = line ", " number_text(col[k, v] ? $(col[k, v]) + 0 : 0)
        printf "%s\r\n", line > pfile[k]
    }
}
# The program's number text form for the values the data files hold: no 0 before the point.
function number_text(x,    t) {
    t = sprintf("%.15g", x)
    if (substr(t, 1, 2) == "0.") t = substr(t, 2)
    else if (substr(t, 1, 3) == "-0.") t = "-" substr(t, 3)
    return t
}
function finish() {
    if (!open) return
    for (s = 1; s <= nstats; s++) close(sfile[s])
    for (k = 1; k <= 5; k++) {
        close(pfile[k])
        printf "PxFiles -f \"%s/CSVFiles/%s/%s/%s.csv\" -r fileReplace -o \"%s/MS/%s%s\"\r\n", PROG, kind[k], period, symbol, PROG, msdir[k], period >> (OUT "/Lists/" batch[k])
        close(OUT "/Lists/" batch[k])
    }
    open = 0
}
END { finish() }
