// Words that, followed by a period, usually do not end a sentence. Grouped by kind
// so the list can be reviewed; sentence splitting uses the union.

export const ABBREVIATION_GROUPS: Readonly<Record<string, readonly string[]>> = {
  general: [
    "approx", "apt", "appt", "assoc", "asst", "attn", "avg", "ca", "cf", "chap", "comp", "cont", "dist",
    "div", "ed", "eds", "eg", "esp", "est", "etc", "ex", "excl", "fig", "figs", "hwy", "illus", "incl",
    "intl", "lit", "misc", "no", "nos", "orig", "pp", "para", "pg", "qty", "ref",
    "refs", "sec", "sect", "seq", "tel", "temp", "trans", "viz", "vol", "vols", "vs", "yr", "yrs",
  ],
  units: [
    "cm", "mm", "km", "kg", "mg", "ml", "lb", "lbs", "oz", "mph", "kph", "mi", "yd", "yds", "gal", "qt",
    "sq", "cu", "hr", "hrs", "min", "mins", "sec", "secs", "deg", "tsp", "tbsp",
  ],
  nouns: [
    "ad", "al", "bc", "ce", "corp", "ft", "ie", "ibid", "op", "cit", "pl", "pt", "pop", "sing", "var",
    "ver", "vers", "wk", "wks", "mo", "mos", "ph", "dept",
  ],
  honorifics: [
    "dr", "gen", "jr", "mr", "mrs", "ms", "prof", "sen", "sr", "adm", "atty", "brig", "capt", "cmdr",
    "col", "cpl", "det", "esq", "fr", "gov", "hon", "insp", "lt", "maj", "messrs", "mlle", "mme", "msgr",
    "pres", "pvt", "rep", "reps", "rev", "sgt", "supt", "treas",
  ],
  months: ["jan", "feb", "mar", "apr", "jun", "jul", "aug", "sep", "sept", "oct", "nov", "dec"],
  organisations: ["dept", "univ", "assn", "bros", "inc", "ltd", "co"],
  places: [
    "ave", "blvd", "rd", "st", "mt", "ct", "ln", "pkwy", "sta", "ft",
    "ala", "ariz", "ark", "calif", "colo", "conn", "del", "fla", "ga", "ill", "ind", "kan", "kans", "ky",
    "la", "md", "mass", "mich", "minn", "miss", "mont", "neb", "nebr", "nev", "okla", "ore", "pa",
    "penn", "tenn", "tex", "va", "vt", "wash", "wis", "wisc", "wyo", "alta", "ont", "que", "sask",
    "nfld", "yuk",
  ],
};

export const ABBREVIATIONS: ReadonlySet<string> = new Set(Object.values(ABBREVIATION_GROUPS).flat());
