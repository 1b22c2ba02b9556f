%!PS-Adobe-1.0
%begin(plot)
%%DocumentFonts:  Courier
%%Title: No Title
%%Creator: LIBGEOCMD ps
%%BoundingBox: 0 0 324 324    % 4.5in square, for TeX
%%EndComments

4 setlinewidth

% Sizes, made functions to avoid scaling if not needed
/FntH /Courier findfont 80 scalefont def
/DFntL { /FntL /Courier findfont 73.4 scalefont def } def
/DFntM { /FntM /Courier findfont 50.2 scalefont def } def
/DFntS { /FntS /Courier findfont 44 scalefont def } def

% line styles
/NV { [] 0 setdash } def        % normal vectors
/DV { [8] 0 setdash } def       % dotted vectors
/DDV { [8 8 32 8] 0 setdash } def       % dot-dash vectors
/SDV { [32 8] 0 setdash } def   % short-dash vectors
/LDV { [64 8] 0 setdash } def   % long-dash vectors

/NEWPG {
        0 0 translate
        0.079102 0.079102 scale     % 0-4096 to 324 units (4.5 inches)
} def

FntH setfont
NEWPG
% showpage   % uncomment to use raw file
%end(plot)
