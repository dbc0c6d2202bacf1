function blocks = readme_blocks(readme, title)
%README_BLOCKS  The lines of each block fenced as octave in the README's
%   section TITLE (a heading of any level) and its subsections, one cell of
%   lines per block.
lines = regexp(fileread(readme), "\n", 'split');
blocks = {};
level = 0;
in_block = false;
for k = 1:numel(lines)
    line = lines{k};
    if in_block
        if strncmp(line, '```', 3)
            in_block = false;
        else
            blocks{end}{end + 1} = line;
        end
        continue
    end
    heading = regexp(line, '^(#+) +(.*?) *$', 'tokens', 'once');
    if ~isempty(heading)
        if level && numel(heading{1}) <= level
            level = 0;
        end
        if strcmp(heading{2}, title)
            level = numel(heading{1});
        end
    elseif level && ~isempty(regexp(line, '^```octave *$', 'once'))
        in_block = true;
        blocks{end + 1} = {}; %#ok<AGROW>
    end
end
end
